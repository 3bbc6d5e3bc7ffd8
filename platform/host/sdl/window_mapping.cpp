#include "window_mapping.h"

#include <SDL_syswm.h>

namespace tl::host::sdl {
namespace {

constexpr Uint32 kPatienceMs = 2000;  // in all, before the window is left hidden for now
constexpr Uint32 kAskAgainMs = 250;   // a request the manager has not answered by then is asked again
constexpr Uint32 kPollMs = 2;

// The few Xlib calls needed, from the libX11 that SDL's X11 driver has loaded already; the
// program does not link libX11, so that runs on other drivers never map it.
struct Xlib {
  decltype(&XMapRaised) mapRaised = nullptr;
  decltype(&XFlush) flush = nullptr;
  decltype(&XGetWindowAttributes) getWindowAttributes = nullptr;

  static const Xlib* loaded() {
    static const Xlib xlib = [] {
      Xlib calls;
      void* library = SDL_LoadObject("libX11.so.6");
      if (!library) return calls;
      calls.mapRaised = reinterpret_cast<decltype(&XMapRaised)>(SDL_LoadFunction(library, "XMapRaised"));
      calls.flush = reinterpret_cast<decltype(&XFlush)>(SDL_LoadFunction(library, "XFlush"));
      calls.getWindowAttributes =
          reinterpret_cast<decltype(&XGetWindowAttributes)>(SDL_LoadFunction(library, "XGetWindowAttributes"));
      return calls;
    }();
    return xlib.mapRaised && xlib.flush && xlib.getWindowAttributes ? &xlib : nullptr;
  }
};

bool isMapped(const Xlib& xlib, Display* display, Window window) {
  XWindowAttributes attributes{};
  return xlib.getWindowAttributes(display, window, &attributes) != 0 && attributes.map_state != IsUnmapped;
}

}  // namespace

bool mapWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  const Xlib* xlib = Xlib::loaded();
  if (!xlib) return true;
  Display* display = info.info.x11.display;
  Window xwindow = info.info.x11.window;
  const Uint64 start = SDL_GetTicks64();
  Uint64 asked = 0;
  for (;;) {
    if (isMapped(*xlib, display, xwindow)) return true;
    const Uint64 now = SDL_GetTicks64();
    if (now - start >= kPatienceMs) return false;
    if (asked == 0 || now - asked >= kAskAgainMs) {
      xlib->mapRaised(display, xwindow);
      xlib->flush(display);
      asked = now;
    }
    SDL_Delay(kPollMs);
  }
}

}  // namespace tl::host::sdl
