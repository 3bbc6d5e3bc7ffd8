// Mapping a top-level window without waiting for ever.
//
// SDL's X11 driver maps a window and then blocks until the server reports it mapped. Under a
// window manager the map is only a request to that manager; one that loses it (one that is
// starting up at the same moment as the program, as in a session's autostart) never maps the
// window, and the program would hang. mapWindow() asks again until the window is mapped, for a
// bounded time, so that SDL finds the window mapped and does not wait.
#pragma once

#include <SDL.h>

namespace tl::host::sdl {

// True when the window is mapped now (always true on drivers other than X11, where SDL does not
// wait); false when no window manager mapped it in time: leave it hidden and try again later.
bool mapWindow(SDL_Window* window);

}  // namespace tl::host::sdl
