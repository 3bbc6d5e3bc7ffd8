// SDL's video subsystem and the font library for the driver's lifetime, and the scale factor.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "sdl_display_impl.h"
#include "video_driver.h"

namespace tl::host::sdl {
namespace {

// Xlib's own answer to a lost display connection is exit(), whose clean-up would then talk to
// the lost display again from our destructors; end at once with a clear word instead.
int onDisplayLost(void*) {
  static const char message[] = "tonlark: the connection to the display was lost\n";
  ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
  (void)written;
  _exit(3);
}

// Xlib's XErrorEvent, as its manual lays it out; the library is loaded at run time.
struct XErrorReport {
  int type;
  void* display;
  unsigned long resourceId;
  unsigned long serial;
  unsigned char errorCode;
  unsigned char requestCode;
  unsigned char minorCode;
};
using ErrorHandler = int (*)(void*, XErrorReport*);
ErrorHandler previousErrorHandler = nullptr;

// SDL wakes its event wait from other threads (our drivers' wake()) with a message to the window
// it waits on, over a second connection. When the main thread destroys that window meanwhile
// (the splash closing) the server answers BadWindow; Xlib reads that answer only when SDL closes
// the connection at the end and its default handler then ends the program with status 1. The
// wake-up event itself is queued already, so that error is harmless; any other goes on to the
// handler that was there before. Installed before SDL starts, so that SDL, which puts back the
// handler it found when it closes the display, puts back this one.
int onXError(void* display, XErrorReport* error) {
  constexpr unsigned char kBadWindow = 3, kSendEvent = 25;
  if (error->errorCode == kBadWindow && error->requestCode == kSendEvent) return 0;
  return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

void* loadXlib() { return SDL_LoadObject("libX11.so.6"); }

void ignoreStaleWakeUps() {
  void* xlib = loadXlib();
  if (!xlib) return;
  auto setErrorHandler = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(SDL_LoadFunction(xlib, "XSetErrorHandler"));
  if (!setErrorHandler) return;
  ErrorHandler previous = setErrorHandler(onXError);
  if (previous != onXError) previousErrorHandler = previous;
}

void watchForLostDisplay() {
  void* xlib = loadXlib();
  if (!xlib) return;
  using Handler = int (*)(void*);
  auto setHandler = reinterpret_cast<Handler (*)(Handler)>(SDL_LoadFunction(xlib, "XSetIOErrorHandler"));
  if (setHandler) setHandler(onDisplayLost);
}

}  // namespace

int scaleFromEnvironment() {
  if (const char* text = std::getenv("TONLARK_SCALE"); text && *text) {
    int value = std::atoi(text);
    if (value >= 1 && value <= 4) return value;
  }
  // A screen that gives no physical size (a virtual output) reports an infinite density.
  float dpi = 0;
  if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0 && std::isfinite(dpi) && dpi > 144.0f) return 2;
  return 1;
}

SdlSession::SdlSession() {
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // SIGTERM, SIGINT and SIGHUP belong to the session's signal watcher, which ends the run through USER.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A click that activates a window also acts, as on Windows. SDL otherwise drops a click that
  // comes within 10 ms of the window's focus, which is where a window manager that focuses on a
  // click puts it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  VideoChoice choice = chooseVideoDriver(processEnvironment(), waylandSeatProbe());
  if (!choice.error.empty()) throw std::runtime_error(choice.error);
  if (!choice.note.empty()) std::fprintf(stderr, "tonlark: %s\n", choice.note.c_str());
  if (!choice.driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, choice.driver.c_str());
  if (choice.driver != "wayland") ignoreStaleWakeUps();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("SDL cannot open the display: ") + SDL_GetError());
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  // Without a desktop SDL falls back to drivers that show nothing; that is no display.
  if (driver == "offscreen" || driver == "dummy" || driver == "evdev" || driver.empty()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw std::runtime_error("no display is available (SDL found only its \"" + driver +
                             "\" video driver; is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  // On X11 the window surface stays the video driver's own framebuffer. Otherwise SDL may put
  // an OpenGL texture behind it, which recreates the window at its first size and place: the
  // window shows black and stands where it was created. Wayland's driver has no framebuffer of
  // its own; there the surface is that texture (OpenGL ES), as SDL chooses by default.
  if (driver == "x11") {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    watchForLostDisplay();
  }
  if (TTF_Init() != 0) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw std::runtime_error(std::string("SDL_ttf cannot start: ") + TTF_GetError());
  }
}

SdlSession::~SdlSession() {
  TTF_Quit();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  // The last user of SDL also closes what SDL opened for itself (its D-Bus connections).
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

}  // namespace tl::host::sdl
