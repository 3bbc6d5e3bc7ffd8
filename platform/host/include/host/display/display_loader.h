// The sdl display driver (host/sdl/sdl_display.h) from its module, tonlark-display.so, loaded on
// the first call: a run that shows no window maps neither SDL nor its fonts and window-system
// libraries.
#pragma once

#include <memory>
#include <string>

#include "user/display_driver.h"

namespace tl::host {

// Null, with the reason in `whyNot`, when the module cannot be loaded (the reason says why: not
// found, or what the dynamic loader refused), no display is available or the font cannot be loaded.
std::unique_ptr<user::DisplayDriver> loadSdlDisplay(std::string* whyNot);

}  // namespace tl::host
