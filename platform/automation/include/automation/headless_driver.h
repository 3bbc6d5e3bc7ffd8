// The headless display: no pixels. Input comes from an automation script, one command whenever the
// modal loop has nothing to do; message boxes are answered with their default button at once.
// Without a script nothing will ever come, so an idle modal loop ends the run.
#pragma once

#include <memory>

#include "automation/script_runner.h"
#include "user/display_driver.h"

namespace tl::automation {

class HeadlessDriver : public user::DisplayDriver {
 public:
  HeadlessDriver() = default;
  explicit HeadlessDriver(std::vector<automation::Command> script)
      : runner_(std::make_unique<automation::ScriptRunner>(std::move(script))) {}

  user::IdleResult idle(const user::IdleRequest& request) override;
  std::optional<int> answerMessageBox(const user::MessageBoxInfo& box) override { return box.defaultButton; }

 private:
  std::unique_ptr<automation::ScriptRunner> runner_;
};

}  // namespace tl::automation
