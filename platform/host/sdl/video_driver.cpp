/*
 * Picks the SDL video driver from environment lookups and, for Wayland, a seat probe.
 * chooseVideoDriver takes both as parameters: processEnvironment reads the process environment and
 * waylandSeatProbe supplies compositorHasSeat. The probe opens its own display connection on each
 * call and the unique_ptr deleters close it on every return path. The registry is destroyed before
 * the display is disconnected, because locals are destroyed in reverse order of declaration.
 */
#include "video_driver.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <wayland-client.h>

namespace tl::host::sdl {
namespace {

struct DisplayCloser {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDestroyer {
  void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};

// The registry calls this once for each global it announces. `data` is the probe's local bool,
// which is set only when a global's interface is wl_seat.
void onGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}
void onGlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemoved};

bool compositorHasSeat(std::string& why) {
  std::unique_ptr<wl_display, DisplayCloser> display(wl_display_connect(nullptr));
  if (!display) {
    why = "no Wayland compositor answers at WAYLAND_DISPLAY";
    return false;
  }
  std::unique_ptr<wl_registry, RegistryDestroyer> registry(wl_display_get_registry(display.get()));
  bool seat = false;
  // A single roundtrip is enough: the compositor announces the globals it has before it answers
  // the roundtrip, so `seat` is final when the roundtrip returns.
  if (!registry || wl_registry_add_listener(registry.get(), &kRegistryListener, &seat) != 0 ||
      wl_display_roundtrip(display.get()) < 0) {
    why = "the Wayland compositor does not answer";
    return false;
  }
  if (!seat) why = "the Wayland compositor offers no seat (no keyboard or pointer), which SDL's Wayland driver needs";
  return seat;
}

bool isKnownDriver(const std::string& name) { return name == "x11" || name == "wayland"; }

}  // namespace

Environment processEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    // An empty value counts as unset, so VAR= behaves as if VAR were absent.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
  };
}

SeatProbe waylandSeatProbe() { return compositorHasSeat; }

VideoChoice chooseVideoDriver(const Environment& env, const SeatProbe& probe) {
  VideoChoice choice;
  std::string asked;
  if (auto forced = env("TONLARK_VIDEO")) {
    // TONLARK_VIDEO=x11 takes X11 at once, without probing. Any value other than the two known
    // names is an error, even when a display would work.
    if (!isKnownDriver(*forced)) {
      choice.error = "TONLARK_VIDEO is \"" + *forced + "\"; it can be x11 or wayland";
      return choice;
    }
    asked = *forced;
  } else if (auto sdlDriver = env("SDL_VIDEODRIVER")) {
    // SDL reads its own variable; only its Wayland driver needs the seat checked first.
    if (*sdlDriver != "wayland") return choice;
    asked = "wayland";
  } else if (env("WAYLAND_DISPLAY")) {
    asked = "wayland";
  } else {
    // With no display variable at all the driver stays empty and SDL makes its own choice.
    choice.driver = env("DISPLAY") ? "x11" : "";
    return choice;
  }
  if (asked == "x11") {
    choice.driver = asked;
    return choice;
  }
  std::string why;
  if (probe(why)) {
    choice.driver = "wayland";
  } else if (!env("TONLARK_VIDEO") && !env("SDL_VIDEODRIVER") && env("DISPLAY")) {
    choice.driver = "x11";
    choice.note = why + "; using X11 at DISPLAY instead";
  } else {
    choice.error = "cannot use Wayland: " + why;
  }
  return choice;
}

}  // namespace tl::host::sdl
