/*
 * Each idle steps the script runner; without one the run ends.
 */
#include "host/display/headless_driver.h"

namespace tl::host {

IdleResult HeadlessDriver::idle(const IdleRequest&) {
  if (!runner_) return IdleResult::EndRun;
  return runner_->step();
}

}  // namespace tl::host
