// Google Test's headers before Xlib's, whose macros (None, Bool) break them.
#include "display/eventually.h"
#include "display/x11_desktop.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tl::test {
namespace {

// XDND protocol version that the source announces: it is shifted into the top byte of XdndEnter's
// first data word, so 5 becomes 5 << 24.
constexpr long kXdndVersion = 5;
// Upper bound on each pollUntil wait here, whether for a drop target's reply, the window manager's
// check property or the clipboard owner's answer.
constexpr auto kAnswerTimeout = std::chrono::seconds(10);

// Windows come and go while the tree is walked; a request on one that just went is no failure.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::string uriListOf(const std::vector<std::string>& paths) {
  static const char* hex = "0123456789ABCDEF";
  std::string list;
  for (const std::string& path : paths) {
    list += "file://";
    for (unsigned char c : path) {
      bool plain =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("/-_.~", c);
      if (plain) {
        list += static_cast<char>(c);
      } else {
        list += '%';
        // High nibble first, then low nibble, so a space (0x20) becomes "%20" and 0xC3 becomes
        // "%C3".
        list += hex[c >> 4];
        list += hex[c & 15];
      }
    }
    list += "\r\n";
  }
  return list;
}

// If the display cannot be opened, display_ stays null and the destructor does nothing. Otherwise
// a 1x1 window that is never mapped is created as source_. It owns XdndSelection during drops and
// receives clipboard conversions.
X11Desktop::X11Desktop(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) return;
  // XSetErrorHandler is process-wide, so from here on every Xlib protocol error in the process is
  // silently ignored, not only those from the tree walk.
  XSetErrorHandler(ignoreXErrors);
  source_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display_, source_, PropertyChangeMask);
}

X11Desktop::~X11Desktop() {
  if (!display_) return;
  XDestroyWindow(display_, source_);
  XCloseDisplay(display_);
}

// Passing False for only_if_exists means the atom is created if needed, so the result is never
// None for a valid name.
Atom X11Desktop::atom(const char* name) { return XInternAtom(display_, name, False); }

// Prefers the EWMH UTF-8 name, reading at most 1024 32-bit units (4096 bytes), and falls back to
// the legacy WM_NAME only when that yields nothing. The result is empty if neither property
// exists.
std::string X11Desktop::title(Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display_, window, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"), &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    // For an 8-bit property, count is the number of bytes, so the text keeps any embedded bytes
    // exactly.
    text.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (text.empty()) {
    char* name = nullptr;
    if (XFetchName(display_, window, &name) && name) {
      text = name;
      XFree(name);
    }
  }
  return text;
}

// Depth-first walk of the whole tree starting at the root, which is itself tested. rfind(prefix,
// 0) == 0 is a starts-with test, so an empty prefix matches every window. A parent is recorded
// before its children, and the children are visited in XQueryTree's bottom-to-top stacking order.
std::vector<Window> X11Desktop::findWindows(const std::string& prefix) {
  std::vector<Window> found;
  std::function<void(Window)> search = [&](Window window) {
    if (title(window).rfind(prefix, 0) == 0) found.push_back(window);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // A window destroyed mid-walk makes XQueryTree fail; that subtree is skipped, and the ignoring
    // error handler keeps the walk going.
    if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) search(children[i]);
    if (children) XFree(children);
  };
  search(DefaultRootWindow(display_));
  return found;
}

// Returns the first match in walk order, so an ancestor whose title matches wins over its
// descendants.
std::optional<Window> X11Desktop::findWindow(const std::string& prefix) {
  std::vector<Window> found = findWindows(prefix);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// Serves a conversion request for a selection owned by source_. Only text/uri-list is supplied;
// any other target gets a SelectionNotify with property None, which tells the requestor the
// conversion was refused.
void X11Desktop::answerSelectionRequest(const XSelectionRequestEvent& request, const std::string& uriList) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = request.display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  if (request.target == atom("text/uri-list")) {
    // Format 8 with PropModeReplace, so the requestor's property holds exactly the uri-list bytes.
    XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
    reply.property = request.property;
  }
  XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
  XFlush(display_);
}

// On each poll it drains the whole queue, answering selection requests along the way, because a
// drop target fetches the data after XdndDrop and before it sends XdndFinished. Events of any
// other kind are discarded. It returns false on timeout.
bool X11Desktop::waitForClientMessage(Atom type, XClientMessageEvent& out, const std::string& uriList) {
  return pollUntil(
      [&] {
        while (XPending(display_)) {
          XEvent event;
          XNextEvent(display_, &event);
          if (event.type == SelectionRequest) answerSelectionRequest(event.xselectionrequest, uriList);
          if (event.type == ClientMessage && event.xclient.message_type == type) {
            out = event.xclient;
            return true;
          }
        }
        return false;
      },
      kAnswerTimeout);
}

// Runs one XDND session with the target as its own proxy: take XdndSelection, Enter, Position at
// the window's centre, wait for Status, check acceptance, Drop, then wait for Finished. On
// failure, why names the step that failed.
bool X11Desktop::dropFiles(Window target, const std::vector<std::string>& paths, std::string& why) {
  std::string uriList = uriListOf(paths);
  Atom selection = atom("XdndSelection");
  XSetSelectionOwner(display_, selection, source_, CurrentTime);
  // data.l[0] is always the source window. The message goes straight to the target with an empty
  // event mask, so it reaches the client that created the window.
  auto send = [&](const char* name, long l1, long l2, long l3, long l4) {
    sendClientMessage(target, name, {static_cast<long>(source_), l1, l2, l3, l4}, target, NoEventMask);
  };
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, target, &attributes);
  int x = 0, y = 0;
  Window child = 0;
  // The centre is converted to root coordinates, as XdndPosition requires. For example, a 200x100
  // window at (50,60) gives (150,110).
  XTranslateCoordinates(display_, target, DefaultRootWindow(display_), attributes.width / 2, attributes.height / 2, &x,
                        &y, &child);
  // l[1] carries the version in its top byte, l[2] is the only offered type, and the zero l[3] and
  // l[4] mean no further types.
  send("XdndEnter", kXdndVersion << 24, static_cast<long>(atom("text/uri-list")), 0, 0);
  // l[2] packs x into the high 16 bits and y into the low 16, so (150,110) becomes 150 << 16 | 110
  // = 9830510. l[4] requests the copy action.
  send("XdndPosition", 0, (static_cast<long>(x) << 16) | y, CurrentTime, static_cast<long>(atom("XdndActionCopy")));
  XClientMessageEvent status{};
  if (!waitForClientMessage(atom("XdndStatus"), status, uriList)) {
    why = "no XdndStatus from the target";
    return false;
  }
  // Bit 0 of XdndStatus l[1] is the accept flag. A refusal still ends the session politely with
  // XdndLeave.
  if (!(status.data.l[1] & 1)) {
    send("XdndLeave", 0, 0, 0, 0);
    why = "the target does not accept the drop";
    return false;
  }
  // l[2] of XdndDrop is the timestamp the target uses when it requests the selection.
  send("XdndDrop", 0, CurrentTime, 0, 0);
  XClientMessageEvent finished{};
  if (!waitForClientMessage(atom("XdndFinished"), finished, uriList)) {
    why = "no XdndFinished from the target";
    return false;
  }
  return true;
}

// about fills the event's window field, while to is where it is delivered; they differ for
// _NET_ACTIVE_WINDOW, which goes to the root. Data words not supplied by the caller stay zero.
void X11Desktop::sendClientMessage(Window about, const char* type, std::array<long, 5> data, Window to, long mask) {
  XClientMessageEvent message{};
  message.type = ClientMessage;
  message.display = display_;
  message.window = about;
  message.message_type = atom(type);
  message.format = 32;
  std::copy(data.begin(), data.end(), message.data.l);
  XSendEvent(display_, to, False, mask, reinterpret_cast<XEvent*>(&message));
  XFlush(display_);
}

// Uses the WM_DELETE_WINDOW protocol, so the client decides whether to close; nothing is destroyed
// here.
void X11Desktop::requestClose(Window target) {
  sendClientMessage(target, "WM_PROTOCOLS", {static_cast<long>(atom("WM_DELETE_WINDOW")), CurrentTime}, target,
                    NoEventMask);
}

void X11Desktop::iconify(Window target) {
  // XIconifyWindow asks the window manager via a WM_CHANGE_STATE message to the root, so it has an
  // effect only when a window manager is running.
  XIconifyWindow(display_, target, DefaultScreen(display_));
  XFlush(display_);
}

void X11Desktop::resize(Window target, int width, int height) {
  XResizeWindow(display_, target, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display_);
}

void X11Desktop::activate(Window target) {
  // EWMH source indication 2 marks the request as coming from a pager, which window managers
  // usually honour without focus-stealing checks. The message must go to the root with both
  // substructure masks.
  constexpr long kFromPager = 2;
  sendClientMessage(target, "_NET_ACTIVE_WINDOW", {kFromPager, CurrentTime}, DefaultRootWindow(display_),
                    SubstructureRedirectMask | SubstructureNotifyMask);
}

// A synthetic FocusIn delivered only to the target. The server's real input focus is unchanged, so
// focus() will not report this window.
void X11Desktop::focusIn(Window target) {
  XFocusChangeEvent focus{};
  focus.type = FocusIn;
  focus.display = display_;
  focus.window = target;
  focus.mode = NotifyNormal;
  focus.detail = NotifyNonlinear;
  XSendEvent(display_, target, False, FocusChangeMask, reinterpret_cast<XEvent*>(&focus));
  XFlush(display_);
}

// Also false when the window is gone, because the attribute query fails. IsViewable further
// requires every ancestor to be mapped.
bool X11Desktop::viewable(Window target) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display_, target, &attributes) && attributes.map_state == IsViewable;
}

}  // namespace tl::test

namespace tl::test {

// A window manager is taken to be present once the root carries a _NET_SUPPORTING_WM_CHECK holding
// exactly one window. The property is re-read on every poll until it appears or the wait times
// out.
bool X11Desktop::waitForWindowManager() {
  return pollUntil(
      [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool present = XGetWindowProperty(display_, DefaultRootWindow(display_), atom("_NET_SUPPORTING_WM_CHECK"), 0, 1,
                                          False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                       count == 1;
        if (data) XFree(data);
        return present;
      },
      kAnswerTimeout);
}

}  // namespace tl::test

namespace tl::test {

// Fills the fields shared by key, button, motion and crossing events. The timestamp moves forward
// 10 ms per event, so successive synthetic events carry strictly increasing times.
template <typename InputEvent>
InputEvent X11Desktop::inputEvent(int type, Window target) {
  InputEvent event{};
  event.type = type;
  event.display = display_;
  event.window = target;
  event.root = DefaultRootWindow(display_);
  event.time = eventTime_ += 10;
  event.same_screen = True;
  return event;
}

// Sends synthetic key events in this order: modifier presses (Shift, Control, Alt), key press, key
// release, then modifier releases in the same order. Each event carries the modifiers held before
// it. With Shift|Control, the Shift press has state 0, the Control press has Shift, the key has
// Shift|Control, the Shift release has Shift|Control, and the Control release has Control.
void X11Desktop::pressKey(Window target, const char* keysym, unsigned modifiers) {
  unsigned state = 0;
  auto send = [&](int type, KeySym sym) {
    auto key = inputEvent<XKeyEvent>(type, target);
    key.state = state;
    key.keycode = XKeysymToKeycode(display_, sym);
    // propagate is True, so the event bubbles to ancestors that select the mask if the target
    // itself does not.
    XSendEvent(display_, target, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&key));
  };
  const std::pair<unsigned, KeySym> modifierKeys[] = {
      {ShiftMask, XK_Shift_L}, {ControlMask, XK_Control_L}, {Mod1Mask, XK_Alt_L}};
  for (auto [mask, sym] : modifierKeys)
    if (modifiers & mask) send(KeyPress, sym), state |= mask;
  // An unknown keysym name gives NoSymbol, which maps to keycode 0; the events are still sent.
  KeySym sym = XStringToKeysym(keysym);
  send(KeyPress, sym);
  send(KeyRelease, sym);
  for (auto [mask, modifierSym] : modifierKeys)
    if (modifiers & mask) send(KeyRelease, modifierSym), state &= ~mask;
  XFlush(display_);
}

// Asks the CLIPBOARD owner to convert to UTF8_STRING into a property on source_, then waits for
// the SelectionNotify. Returns nullopt on timeout or refusal, and an empty string if the property
// cannot be read.
std::optional<std::string> X11Desktop::clipboardText() {
  Atom property = atom("TONLARK_TEST_CLIPBOARD");
  XConvertSelection(display_, atom("CLIPBOARD"), atom("UTF8_STRING"), property, source_, CurrentTime);
  XFlush(display_);
  XEvent event;
  // XCheckTypedWindowEvent removes only the matching event, leaving any other queued events in
  // place.
  if (!pollUntil([&] { return XCheckTypedWindowEvent(display_, source_, SelectionNotify, &event); }, kAnswerTimeout) ||
      event.xselection.property == None)
    return std::nullopt;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // delete is True, so the property is removed after reading and a later call cannot pick up stale
  // text. The read is capped at 65536 32-bit units (256 KiB).
  if (XGetWindowProperty(display_, source_, property, 0, 65536, True, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    text.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return text;
}

// Sends a motion to (x, y) first, then the press and/or release selected by down and up; drag uses
// this to split the two.
void X11Desktop::press(Window target, int x, int y, unsigned which, bool down, bool up) {
  // SDL takes the pointer's place from the motion before a press, as a real mouse gives it.
  auto motion = inputEvent<XMotionEvent>(MotionNotify, target);
  motion.x = x, motion.y = y;
  XSendEvent(display_, target, True, PointerMotionMask, reinterpret_cast<XEvent*>(&motion));
  for (int type : {ButtonPress, ButtonRelease}) {
    if ((type == ButtonPress && !down) || (type == ButtonRelease && !up)) continue;
    auto button = inputEvent<XButtonEvent>(type, target);
    button.x = x, button.y = y;
    button.button = which;
    // On release, the state shows the button as still held, as the server reports it: Button3
    // gives Button1Mask << 2, which is Button3Mask. A press carries state 0.
    button.state = type == ButtonRelease ? (Button1Mask << (which - Button1)) : 0;
    XSendEvent(display_, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
               reinterpret_cast<XEvent*>(&button));
  }
  XFlush(display_);
}

}  // namespace tl::test

namespace tl::test {

// Combines real pointer warps with synthetic button events. After warping to the end point, it
// waits until the window's root position changes, then releases at the start coordinates. The
// wait's result is ignored, so the release is sent even if nothing moved.
void X11Desktop::drag(Window target, int x, int y, int dx, int dy) {
  // With a None source, the pointer moves to (x, y) relative to the target's origin regardless of
  // where it was.
  XWarpPointer(display_, None, target, 0, 0, 0, 0, x, y);
  press(target, x, y, Button1, true, false);
  // The real pointer moves; the program follows it as it asks the server where it is.
  XWarpPointer(display_, None, target, 0, 0, 0, 0, x + dx, y + dy);
  XFlush(display_);
  auto start = position(target);
  pollUntil([&] { return position(target) != start; }, kAnswerTimeout);
  press(target, x, y, Button1, false, true);
}

// A synthetic EnterNotify with detail NotifyAncestor, as if the pointer came in from a parent
// window.
void X11Desktop::pointerEnters(Window target, int x, int y) {
  auto crossing = inputEvent<XCrossingEvent>(EnterNotify, target);
  crossing.x = x, crossing.y = y;
  crossing.mode = NotifyNormal;
  crossing.detail = NotifyAncestor;
  XSendEvent(display_, target, True, EnterWindowMask, reinterpret_cast<XEvent*>(&crossing));
  XFlush(display_);
}

// Returns the window's origin in root coordinates. The call's result is ignored, so a failure
// returns (0,0).
std::pair<int, int> X11Desktop::position(Window target) {
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, target, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return {x, y};
}

}  // namespace tl::test

namespace tl::test {
namespace {

// A colour channel of an X pixel as eight bits, by the visual's mask for it.
uint32_t channel(unsigned long pixel, unsigned long mask) {
  // A zero mask would make the shift loop below run forever, so that channel reads as 0.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  // Scales the field to 0–255. For a 565 red mask 0xF800, the shift is 11 and maximum is 31, so 31
  // maps to 255 and 16 maps to 16*255/31 = 131.
  unsigned long value = (pixel & mask) >> shift, maximum = mask >> shift;
  return static_cast<uint32_t>(value * 255 / maximum);
}

}  // namespace

// Reads from the root, not the window, so the result shows whatever is on top at that spot. Pixels
// are packed 0xRRGGBB, row by row.
std::optional<ScreenPixels> X11Desktop::screenPixels(Window target) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, target, &attributes)) return std::nullopt;
  auto [x, y] = position(target);
  Window root = DefaultRootWindow(display_);
  int screenW = DisplayWidth(display_, DefaultScreen(display_)),
      screenH = DisplayHeight(display_, DefaultScreen(display_));
  // Only windows lying wholly on screen are read. For example, an 800-wide window at x=1200 on a
  // 1920-wide screen reaches 2000 and gives nullopt.
  if (x < 0 || y < 0 || x + attributes.width > screenW || y + attributes.height > screenH) return std::nullopt;
  XImage* image = XGetImage(display_, root, x, y, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  ScreenPixels shot{x, y, attributes.width, attributes.height, {}};
  shot.pixels.reserve(static_cast<size_t>(shot.width) * shot.height);
  for (int row = 0; row < shot.height; ++row)
    for (int column = 0; column < shot.width; ++column) {
      unsigned long pixel = XGetPixel(image, column, row);
      shot.pixels.push_back(channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
                            channel(pixel, image->blue_mask));
    }
  XDestroyImage(image);
  return shot;
}

}  // namespace tl::test

namespace tl::test {

// Unlike pressKey, XTEST injects real input through the server, so the key goes to whichever
// window has focus. Returns false when the extension is missing or the keysym has no keycode.
bool X11Desktop::typeKey(const char* keysym) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) return false;
  const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
  if (code == 0) return false;
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XFlush(display_);
  return true;
}

void X11Desktop::move(Window target, int x, int y) {
  XMoveWindow(display_, target, x, y);
  XFlush(display_);
}

Window X11Desktop::focus() {
  Window focused = 0;
  int revert = 0;
  XGetInputFocus(display_, &focused, &revert);
  // None is 0 as well, so both "no focus" and PointerRoot come back as 0.
  return focused == PointerRoot ? 0 : focused;
}

}  // namespace tl::test
