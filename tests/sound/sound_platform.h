// In-process fixture for the sound readers: the platform set up headless on the virtual
// clock, a window that receives MM_WOM_DONE and releases the block as the player does,
// and the event log kept in memory.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>
#include <mmsystem.h>

#include "runtime/event_log.h"
#include "runtime/fault_injection.h"
#include "runtime/task_resources.h"
#include "player/player.h"
#include "sound/sound.h"
#include "sound/sound_session.h"
#include "support/builders/voice.h"
#include "support/builders/wave.h"

#include <memory>

namespace soundtest {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testdata::Bytes;

struct MessageBoxEvent {
  std::string text;
  std::string caption;
  int style = 0;
  bool operator==(const MessageBoxEvent&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const MessageBoxEvent& m) {
    return out << "{\"" << m.text << "\", \"" << m.caption << "\", " << m.style << "}";
  }
};

// A gtest-safe name: letters and digits only.
std::string testName(const std::string& text);

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  HWND window() const { return session_->window(); }
  const fs::path& dir() const { return dir_; }
  static std::string dosPath(const fs::path& hostPath) { return SoundSession::dosPath(hostPath); }
  // Writes a file into the test folder and returns its DOS name.
  std::string writeFile(const std::string& name, const Bytes& bytes);

  std::vector<Json> events(const std::string& name) const;
  int countEvents(const std::string& name) const { return static_cast<int>(events(name).size()); }
  Json lastEvent(const std::string& name) const;
  std::vector<MessageBoxEvent> messages() const;
  std::vector<int> beeps() const;
  void clearLog() { session_->clearLog(); }

  void advance(uint32_t ms) { session_->advance(ms); }
  // Advances until every submitted block has come back.
  void runUntilBlocksDone() { EXPECT_TRUE(session_->runUntilDevicesClosed()) << "a block never came back"; }
  int blocksDone() const { return session_->blocksDone(); }
  int mciCompletions() const { return session_->mciCompletions(); }
  void expectNothingHeld() const;

 private:
  fs::path dir_;
  std::unique_ptr<SoundSession> session_;
};

}  // namespace soundtest
