// A test's Wayland desktop: weston with its desktop shell, on a socket of its own, and the
// screen as the compositor itself shows it (weston's screenshooter, offered under --debug).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/desktop_session.h"
#include "display/screen_pixels.h"

namespace tl::test {

class WaylandDesktop {
 public:
  // With a seat, weston runs on a window of a virtual X server (its x11 backend gives it a
  // keyboard and a pointer); without, on its headless backend, which offers no seat at all.
  // ok() is false (with why()) when weston or Xvfb is missing or does not start.
  explicit WaylandDesktop(bool withSeat);
  ~WaylandDesktop();
  WaylandDesktop(const WaylandDesktop&) = delete;
  WaylandDesktop& operator=(const WaylandDesktop&) = delete;
  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  // What a client needs to reach the compositor (WAYLAND_DISPLAY, XDG_RUNTIME_DIR).
  std::map<std::string, std::string> clientEnvironment() const;
  // The X server weston runs on when it has a seat: its window takes the test's input.
  std::string xDisplay() const { return xServer_ ? xServer_->name() : ""; }
  // The whole output as the compositor composes it, or nullopt when the screenshot fails.
  std::optional<ScreenPixels> screen();
  // Real input to weston, as a user's mouse and keyboard give it: xdotool's commands (XTEST) on
  // the X server weston runs on, with "WINDOW" in `commands` standing for weston's window there,
  // whose points are the output's. False when xdotool is missing or fails.
  bool input(const std::vector<std::string>& commands);
  // Why input() cannot work here, or empty when it can.
  std::string whyNoInput() const;

 private:
  std::unique_ptr<VirtualDisplay> xServer_;
  unsigned long outputWindow_ = 0;  // weston's window on xServer_
  ChildProcess compositor_;
  std::filesystem::path runtimeDir_;
  std::string socket_;
  std::string why_;
};

// Where `picture` (width x height, 0xRRGGBB) stands whole and unchanged on `screen`.
std::optional<std::pair<int, int>> findPicture(const ScreenPixels& screen, int width, int height,
                                               const std::vector<uint32_t>& picture);

}  // namespace tl::test
