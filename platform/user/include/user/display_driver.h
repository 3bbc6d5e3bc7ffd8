// The display driver interface: the window model stays in USER; a driver shows it and feeds input.
// A driver is told about top-level windows as USER creates, shows, changes and destroys them, and
// delivers input through USER's input path (platform/user/input.h), the same path the automation
// uses. The modal loop calls idle() whenever its queue is empty.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wintypes.h"

namespace tl::user {

// What a modal loop tells the driver when it has nothing to do.
struct IdleRequest {
  // Wall or virtual time (tl::runtime::nowMs) at which the next timer is due, if any.
  std::optional<uint64_t> nextTimerDueMs;
};

enum class IdleResult {
  Continue,  // input was delivered, time moved or the wait ended: the loop looks at its queue again
  EndRun,    // nothing more will ever come (script ended, no input source): every modal loop ends
};

// A message box about to be shown (caption as shown: a null caption is "Error").
struct MessageBoxInfo {
  HWND owner = 0;
  std::string caption;
  std::string text;
  unsigned style = 0;
  int defaultButton = 1;  // the ID of the button that Enter chooses
};

// Pixels per dialog unit are baseX / 4 horizontally and baseY / 8 vertically.
struct DialogBaseUnits {
  int baseX = 8;
  int baseY = 16;
};

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// Where a driver shows a top-level window, on the screen in device pixels: the whole window (our
// caption and border included, where the window manager placed it) and its client area, which
// shows the window model's client pixels stretched to its size (fewer device pixels each when a
// window is shown shrunk to fit).
struct ScreenPlacement {
  ScreenRect frame;
  ScreenRect client;
  bool operator==(const ScreenPlacement&) const = default;
};

// A window a driver shows beside USER's (the help window), read only: its title, where it is and
// its text as shown, line by line, with the vertical scroll bar when it has one.
struct DriverWindowView {
  struct Line {
    std::string text;
    ScreenRect screen;  // device pixels; outside `page` when scrolled out of view
    bool operator==(const Line&) const = default;
  };
  std::string key;  // stays the same while the window lives
  std::string title;
  ScreenRect frame;  // on the screen, device pixels
  ScreenRect page;   // the part that shows the text
  std::vector<Line> lines;
  std::optional<ScreenRect> scrollBar;
  bool active = false;  // it has the keyboard
  bool operator==(const DriverWindowView&) const = default;
};

class DisplayDriver {
 public:
  virtual ~DisplayDriver() = default;

  // Top-level windows (dialogs and message boxes). `hwnd` is valid during each call.
  virtual void topLevelCreated(HWND hwnd) { (void)hwnd; }
  virtual void topLevelDestroyed(HWND hwnd) { (void)hwnd; }
  virtual void topLevelShown(HWND hwnd, bool visible) { (void)hwnd, (void)visible; }
  // The user asked for the window's system menu (Alt+Space, SC_KEYMENU); a driver that draws menus opens it.
  virtual void openSystemMenu(HWND hwnd) { (void)hwnd; }
  // Anything drawn changed in the window or one of its controls (text, state, contents, icon, cursor).
  virtual void windowChanged(HWND hwnd) { (void)hwnd; }

  // The modal loop's queue is empty. Deliver input, move the clock or wait for something to
  // happen (input, request.nextTimerDueMs, or wake()); never spin without progress.
  virtual IdleResult idle(const IdleRequest& request) = 0;
  // Any thread: something was posted; a waiting idle() returns soon.
  virtual void wake() {}

  // A driver that answers message boxes itself (headless) returns the button ID at once;
  // std::nullopt lets USER show the message box as a modal window.
  virtual std::optional<int> answerMessageBox(const MessageBoxInfo& box) {
    (void)box;
    return std::nullopt;
  }

  // Dialog base units for a template's font.
  virtual DialogBaseUnits baseUnits(const std::string& fontName, int pointSize);

  // Where a shown top-level window is on the screen; none while it is not shown (or for a
  // driver without a screen).
  virtual std::optional<ScreenPlacement> screenPlacement(HWND hwnd) {
    (void)hwnd;
    return std::nullopt;
  }
  // The screen a window fills when it is made full screen (GetSystemMetrics); a driver without
  // one says 1024 x 768.
  virtual ScreenRect screenBounds() { return ScreenRect{0, 0, 1024, 768}; }
  // The windows the driver shows of its own, in the order they were opened.
  virtual std::vector<DriverWindowView> driverWindows() { return {}; }
};

// The process's display driver; until one is installed, none: no input, and an idle loop ends the run.
DisplayDriver& displayDriver();
// Installs a driver (null: back to the default headless driver without a script).
void setDisplayDriver(std::unique_ptr<DisplayDriver> driver);

}  // namespace tl::user
