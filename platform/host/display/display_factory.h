// Chooses the display driver of a run from the runtime configuration.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/automation/script.h"
#include "host/display/display_driver.h"
#include "host/runtime_config.h"

namespace tl::host {

// The driver for `config` (a script implies headless); null with `error` set when it cannot run.
std::unique_ptr<DisplayDriver> createDisplayDriver(const RuntimeConfig& config, std::vector<automation::Command> script,
                                                   std::string& error);

}  // namespace tl::host
