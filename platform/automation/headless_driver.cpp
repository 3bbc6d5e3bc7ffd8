/*
 * Each idle modal loop runs one script step; with no script, the run ends.
 */
#include "automation/headless_driver.h"

namespace tl::automation {

user::IdleResult HeadlessDriver::idle(const user::IdleRequest&) {
  if (!runner_) return user::IdleResult::EndRun;
  return runner_->step();
}

}  // namespace tl::automation
