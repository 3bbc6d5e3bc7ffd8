// Runs an automation script, one command each time the modal loop has nothing to do.
#pragma once

#include <cstdint>
#include <vector>

#include "automation/script.h"
#include "user/display_driver.h"
#include "runtime/event_log.h"

namespace tl::automation {

// The longest step of a `wait`: no longer than the audio driver's period.
constexpr uint32_t kClockStepMs = 10;

class ScriptRunner {
 public:
  explicit ScriptRunner(std::vector<Command> commands) : commands_(std::move(commands)) {}
  // Runs the next command, or the next step of a `wait`; EndRun after `end` or the last command.
  user::IdleResult step();
  bool finished() const { return next_ >= commands_.size() && waitLeftMs_ == 0; }

 private:
  void run(const Command& command);

  std::vector<Command> commands_;
  size_t next_ = 0;
  uint64_t waitLeftMs_ = 0;
};

// The `dump` event of a top-level window.
runtime::LogRecord dumpWindow(HWND topLevel);

}  // namespace tl::automation
