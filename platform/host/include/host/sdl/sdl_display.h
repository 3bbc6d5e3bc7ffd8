// The `sdl` display driver: real top-level windows on the desktop, drawn by us, with mouse,
// keyboard, clipboard, file drops, the class cursor and icon, and the help engine's window.
//
// TONLARK_SCALE=N (1 to 4) multiplies every size for high-density screens; without it the
// driver picks 2 on screens of more than 144 dots per inch.
// TONLARK_SDL_SNAPSHOT=DIR writes each top-level window's pixels (caption and frame included)
// to DIR/<name>.bmp whenever it is drawn anew, where <name> is the dialog's template name,
// "MessageBox" for a message box or "help" for the help window, and logs
// {"event":"snapshot","name":"NAME","file":"DIR/NAME.bmp","width":W,"height":H,
//  "client":[X,Y,W,H],"iconic":false} once the file is complete.
#pragma once

#include <memory>
#include <string>

#include "user/display_driver.h"

namespace tl::host {

// Opens the video subsystem and the fonts. Null, with the reason in `whyNot`, when no display
// is available (no X11 or Wayland session: SDL's offscreen and dummy drivers do not count) or
// the font cannot be loaded.
std::unique_ptr<user::DisplayDriver> createSdlDisplay(std::string* whyNot);

}  // namespace tl::host
