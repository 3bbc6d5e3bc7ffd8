#include "host/display/display_factory.h"

#include "host/display/headless_driver.h"

namespace tl::host {

std::unique_ptr<DisplayDriver> createDisplayDriver(const RuntimeConfig& config, std::vector<automation::Command> script,
                                                   std::string& error) {
  if (config.display == DisplayKind::Headless || !config.scriptPath.empty()) {
    if (config.scriptPath.empty()) return std::make_unique<HeadlessDriver>();
    return std::make_unique<HeadlessDriver>(std::move(script));
  }
  error = "the sdl display is not built yet; run with TONLARK_DISPLAY=headless or with a TONLARK_SCRIPT";
  return nullptr;
}

}  // namespace tl::host
