// What the display module (tonlark-display.so) offers: the sdl display driver. The module is the
// driver's own code (host/sdl) with SDL2, SDL_ttf, HarfBuzz, fontconfig and the Wayland client
// behind it, so a headless or scripted run maps none of them. Unlike the other modules it calls
// the platform (USER, GDI, the help engine, the event log) in the player that loads it, which
// exports exactly what the module calls (host/module_imports.sh).
#pragma once

#include <memory>
#include <string>

#include "runtime/host_module_abi.h"
#include "user/display_driver.h"

namespace tl::host {

class DisplayModule {
 public:
  static constexpr runtime::HostModuleAbi kAbi{"display", 1, "the display module"};

  // As createSdlDisplay (host/sdl/sdl_display.h): null, with the reason in `whyNot`, when no
  // display is available or the font cannot be loaded.
  virtual std::unique_ptr<user::DisplayDriver> createDisplay(std::string* whyNot) const = 0;

 protected:
  ~DisplayModule() = default;
};

}  // namespace tl::host
