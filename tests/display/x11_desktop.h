// A test's view of an X11 desktop: finding a program's window by its title, and acting on it as
// a file manager and a window manager would (a drop through the XDND protocol, version 5; the
// close request; iconify and activate).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "display/screen_pixels.h"

namespace tl::test {

class X11Desktop {
 public:
  // Connects to `display` (":N"); connected() is false when that fails.
  explicit X11Desktop(const std::string& display);
  ~X11Desktop();
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;
  bool connected() const { return display_ != nullptr; }

  // The first window (depth first from the root) whose title begins with `prefix`.
  std::optional<Window> findWindow(const std::string& prefix);
  // Every window whose title begins with `prefix`.
  std::vector<Window> findWindows(const std::string& prefix);
  std::string title(Window window);
  // Drags `paths` from a window of our own and drops them on the middle of `target`, as a file
  // manager does: XdndEnter, XdndPosition, XdndStatus, XdndDrop, the text/uri-list selection,
  // XdndFinished. False, with `why`, when the target refuses or stops answering.
  bool dropFiles(Window target, const std::vector<std::string>& paths, std::string& why);
  // WM_DELETE_WINDOW, as a window manager's close button sends it.
  void requestClose(Window target);
  void iconify(Window target);
  // Asks for the window to be `width` x `height`, as a window manager's resize or a user's
  // script does (the window manager decides when one runs).
  void resize(Window target, int width, int height);
  // Asks for the window to stand at (x, y) on the screen, as a user's script does.
  void move(Window target, int x, int y);
  // _NET_ACTIVE_WINDOW: a taskbar's click that brings the window back.
  void activate(Window target);
  // Tells `target` it has the input focus, as the server does when a window manager gives it.
  void focusIn(Window target);
  // A key pressed and let go in the window, as the keyboard gives it (keysym names such as
  // "space", "F1", "Escape", "a"), with the modifier keys of `modifiers` (ShiftMask,
  // ControlMask, Mod1Mask for the left Alt key) held around it.
  void pressKey(Window target, const char* keysym, unsigned modifiers = 0);
  // A key of the keyboard pressed and let go (through the XTEST extension): the server gives it
  // to the window that has the input focus, as it gives a user's typing. False without XTEST.
  bool typeKey(const char* keysym);
  // The window that has the input focus (0: none).
  Window focus();
  // The text of the CLIPBOARD selection (UTF-8), or nullopt when its owner does not answer.
  std::optional<std::string> clipboardText();
  // A left-button click at a point of the window; two in a row make a double click.
  void click(Window target, int x, int y) { press(target, x, y, Button1, true, true); }
  // One notch of the mouse wheel at a point of the window.
  void wheel(Window target, int x, int y, bool down) { press(target, x, y, down ? Button5 : Button4, true, true); }
  // A drag with the left button: pressed at (x, y), the real pointer moved by (dx, dy), let go.
  void drag(Window target, int x, int y, int dx, int dy);
  // The pointer comes into the window at a point, as the server tells it when a mouse moves in.
  void pointerEnters(Window target, int x, int y);
  // Where the window's top-left corner is on the screen.
  std::pair<int, int> position(Window target);
  // Waits until a window manager has announced itself (_NET_SUPPORTING_WM_CHECK); false if none does.
  bool waitForWindowManager();
  // True while the window is viewable (mapped and not iconified).
  bool viewable(Window target);
  // What the screen shows where the window stands, read from the root window, so that this is
  // what a user sees there (a window above it included). Nullopt when the window is gone or
  // not wholly on the screen.
  std::optional<ScreenPixels> screenPixels(Window target);

 private:
  Atom atom(const char* name);
  // Waits for a client message of `type` sent to our window; false when none comes in time.
  bool waitForClientMessage(Atom type, XClientMessageEvent& out, const std::string& uriList);
  void press(Window target, int x, int y, unsigned button, bool down, bool up);
  // A 32-bit client message of `type` about window `about`, sent to `to` for the clients that
  // select `mask` there.
  void sendClientMessage(Window about, const char* type, std::array<long, 5> data, Window to, long mask);
  // A key, motion or button event of `type` for `target`, stamped by our input's clock.
  template <typename InputEvent>
  InputEvent inputEvent(int type, Window target);
  void answerSelectionRequest(const XSelectionRequestEvent& request, const std::string& uriList);

  Display* display_ = nullptr;
  Window source_ = 0;
  Time eventTime_ = 1000;  // our input's own clock: each event later than the one before
};

// file:// URIs for host paths, percent-encoding what a URI cannot hold.
std::string uriListOf(const std::vector<std::string>& paths);

}  // namespace tl::test
