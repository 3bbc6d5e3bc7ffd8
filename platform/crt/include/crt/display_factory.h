// Chooses the display driver of a run from the runtime configuration.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "automation/script.h"
#include "user/display_driver.h"
#include "runtime/runtime_config.h"

namespace tl::crt {

// The driver for `config` (a script implies headless); null with `error` set when it cannot run.
std::unique_ptr<user::DisplayDriver> createDisplayDriver(const runtime::RuntimeConfig& config,
                                                         std::vector<automation::Command> script, std::string& error);

}  // namespace tl::crt
