// The input path: what a user does, turned into the messages real input gives. The automation and
// every display driver deliver input here, so that both go through the modal loop, the message
// filter hook and the dialog manager alike.
#pragma once

#include <functional>
#include <string_view>

#include <windows.h>

namespace tl::user {

enum class InputRefusal { None, NoWindow, NoControl, Disabled, Hidden, Minimized, NoItem, NoCommand };
// The log's word for a refusal: "disabled", "hidden", "no such control", ...
const char* refusalText(InputRefusal refusal);

// A click on control `id` of a top-level window (focus, then its usual effect).
InputRefusal clickControl(HWND topLevel, int id);
// A push button's command without the mouse, as the desktop's media controls give it: the
// BN_CLICKED a click ends in, refused as a click is, except that a minimized window takes it and
// the focus stays where it is.
InputRefusal pressButton(HWND topLevel, int id);
// A click or double click on entry `index` of list box `id`.
InputRefusal clickListItem(HWND topLevel, int id, int index, bool doubleClick);
// A click at a point of the window's client area, in pixels, or in dialog units when `dialogUnits`.
InputRefusal clickAt(HWND topLevel, POINT point, bool dialogUnits, bool doubleClick);
// A click or double click at a point of the window's own client area, in pixels, that goes to
// the window itself (a window without controls there, such as a clip's display window).
InputRefusal clickWindow(HWND topLevel, POINT point, bool doubleClick);
// The focus to control `id` as Tab gives it (an edit control's text is then selected).
InputRefusal focusControl(HWND topLevel, int id);

struct Key {
  UINT vk = 0;
  bool shift = false;
  bool alt = false;
  char letter = 0;  // for Alt with a letter: the character
};
// A key press (down and up) to the window's focus.
InputRefusal pressKey(HWND topLevel, const Key& key);
// Characters typed (UTF-8), as text input gives them, to the window's focus.
InputRefusal typeText(HWND topLevel, std::string_view utf8);
// A command chosen from the window's system menu.
InputRefusal chooseSystemCommand(HWND topLevel, UINT command);
// The window manager gives a top-level window the keyboard (a click on it, or on its entry in a
// taskbar): it becomes the active window, with the focus where it last was. A minimized window
// stays minimized.
InputRefusal focusWindow(HWND topLevel);
// The window manager's minimize and restore.
InputRefusal minimizeWindow(HWND topLevel);
InputRefusal restoreWindow(HWND topLevel);
// The window manager's resize of a sizable window (WS_THICKFRAME): its client area becomes
// `width` x `height` pixels (at least one each). Any other window refuses it as no command of its.
InputRefusal resizeWindow(HWND topLevel, int width, int height);

// Input handed in before there is a window to take it (the files of the command line): whenever
// a modal loop has nothing to do, before its driver's idle, `deliver` runs until it returns true.
// Any thread; `deliver` runs on the program's thread, in the order given.
void addPendingInput(std::function<bool()> deliver);
// Runs the pending deliveries; true when one of them delivered (and is gone).
bool deliverPendingInput();

}  // namespace tl::user
