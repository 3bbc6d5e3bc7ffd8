/*
 * Picks a run's driver: headless whenever the configuration asks for it or names a script,
 * carrying the script only when a path is set; otherwise the sdl display, whose failure reason
 * gets a hint on how to run without one.
 */
#include "host/display/display_factory.h"

#include "host/display/headless_driver.h"
#include "host/sdl/sdl_display.h"

namespace tl::host {

std::unique_ptr<DisplayDriver> createDisplayDriver(const RuntimeConfig& config, std::vector<automation::Command> script,
                                                   std::string& error) {
  if (config.display == DisplayKind::Headless || !config.scriptPath.empty()) {
    if (config.scriptPath.empty()) return std::make_unique<HeadlessDriver>();
    return std::make_unique<HeadlessDriver>(std::move(script));
  }
  auto sdl = createSdlDisplay(&error);
  if (!sdl) error += "; run with TONLARK_DISPLAY=headless or with a TONLARK_SCRIPT";
  return sdl;
}

}  // namespace tl::host
