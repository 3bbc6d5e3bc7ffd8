// Which of SDL's video drivers the display opens: Wayland's when the session has a Wayland
// compositor, X11's otherwise, unless the user names one.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tl::host::sdl {

// The environment the choice reads, as a lookup (nullopt for an unset or empty variable).
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment processEnvironment();

// Whether a Wayland compositor answers at WAYLAND_DISPLAY and offers a seat; `why` says what is
// missing otherwise.
using SeatProbe = std::function<bool(std::string& why)>;
SeatProbe waylandSeatProbe();

struct VideoChoice {
  std::string driver;  // "wayland", "x11", or empty for SDL's own choice
  std::string note;    // why a Wayland session falls back to X11, for the user
  std::string error;   // set when no driver can be used
};

// TONLARK_VIDEO (x11 or wayland) first, then SDL_VIDEODRIVER (SDL's own variable, left to SDL),
// then WAYLAND_DISPLAY before DISPLAY. SDL 2.26's Wayland driver dereferences the seat's record
// while it starts, so it crashes on a compositor without a seat (a headless one): Wayland is
// chosen only where the probe finds a seat; without one the session falls back to X11 when
// DISPLAY is set (XWayland) and is refused with a clear word when it is not.
VideoChoice chooseVideoDriver(const Environment& env, const SeatProbe& probe);

}  // namespace tl::host::sdl
