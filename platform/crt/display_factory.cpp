/*
 * Picks the headless automation driver when the configuration asks for it or names a script, and
 * otherwise loads the SDL display, adding a hint to the loader's error when that fails.
 */
#include "crt/display_factory.h"

#include "automation/headless_driver.h"
#include "host/display/display_loader.h"

namespace tl::crt {

std::unique_ptr<user::DisplayDriver> createDisplayDriver(const runtime::RuntimeConfig& config,
                                                         std::vector<automation::Command> script, std::string& error) {
  if (config.display == runtime::DisplayKind::Headless || !config.scriptPath.empty()) {
    if (config.scriptPath.empty()) return std::make_unique<automation::HeadlessDriver>();
    return std::make_unique<automation::HeadlessDriver>(std::move(script));
  }
  auto sdl = host::loadSdlDisplay(&error);
  if (!sdl) error += "; run with TONLARK_DISPLAY=headless or with a TONLARK_SCRIPT";
  return sdl;
}

}  // namespace tl::crt
