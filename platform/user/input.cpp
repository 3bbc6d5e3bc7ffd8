/*
 * Each function checks the target window, and for control input the control, through the window
 * model, then posts the messages that real input would give. Those messages are handled later, in
 * order, by whichever modal loop pumps them, not during the call. A refusal is returned instead of
 * posting when the window is missing, minimized, hidden or disabled; pressKey, chooseSystemCommand
 * and focusWindow let a minimized window through. focusControl, focusWindow and resizeWindow act
 * at once instead of posting.
 */
#include "user/input.h"

#include <algorithm>

#include "base/text.h"
#include "listbox.h"
#include "user_internal.h"

namespace tl::user {
namespace {

// Posting rather than sending queues the input behind earlier input, so a click's down and up, or
// a string of characters, arrive in the order given.
void postInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam = 0) { PostMessage(hwnd, msg, wParam, lParam); }

// The first test that applies decides the refusal, so a window that is both minimized and hidden
// reports Minimized.
InputRefusal checkWindow(HWND topLevel) {
  Window* window = findWindow(topLevel);
  if (!window) return InputRefusal::NoWindow;
  if (window->iconic) return InputRefusal::Minimized;
  if (!(window->style & WS_VISIBLE)) return InputRefusal::Hidden;
  if (window->style & WS_DISABLED) return InputRefusal::Disabled;
  return InputRefusal::None;
}

// A null control is what GetDlgItem gives for an id the window does not have.
InputRefusal checkControl(HWND topLevel, HWND control) {
  if (InputRefusal refusal = checkWindow(topLevel); refusal != InputRefusal::None) return refusal;
  if (!control) return InputRefusal::NoControl;
  if (!IsWindowVisible(control)) return InputRefusal::Hidden;
  if (!IsWindowEnabled(control)) return InputRefusal::Disabled;
  return InputRefusal::None;
}

// The order is down, up, then for a double click a double-click message and a second up, as the
// system gives them. wParam 1 is MK_LBUTTON. The point is in the receiver's client pixels, packed
// into 16 bits each by MAKELPARAM.
void postClick(HWND control, POINT point, bool doubleClick) {
  LPARAM where = MAKELPARAM(point.x, point.y);
  postInput(control, WM_LBUTTONDOWN, 1, where);
  postInput(control, WM_LBUTTONUP, 0, where);
  if (doubleClick) {
    postInput(control, WM_LBUTTONDBLCLK, 1, where);
    postInput(control, WM_LBUTTONUP, 0, where);
  }
}

// Keys go to the focus only when it lies inside `topLevel`; otherwise they go to the top-level
// window itself.
HWND keyTarget(HWND topLevel) {
  HWND focus = GetFocus();
  return isDescendant(topLevel, focus) ? focus : topLevel;
}

// The rectangle is half-open: a point on the right or bottom edge is outside.
bool inside(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

}  // namespace

const char* refusalText(InputRefusal refusal) {
  switch (refusal) {
    case InputRefusal::None:
      return "";
    case InputRefusal::NoWindow:
      return "no window";
    case InputRefusal::NoControl:
      return "no such control";
    case InputRefusal::Disabled:
      return "disabled";
    case InputRefusal::Hidden:
      return "hidden";
    case InputRefusal::Minimized:
      return "minimized";
    case InputRefusal::NoItem:
      return "no such item";
    case InputRefusal::NoCommand:
      return "no such command";
  }
  return "";
}

// The point (1,1) lies just inside the control's top-left corner. The control's own button-down
// handling takes the focus; no mouse move is posted.
InputRefusal clickControl(HWND topLevel, int id) {
  HWND control = GetDlgItem(topLevel, id);
  if (InputRefusal refusal = checkControl(topLevel, control); refusal != InputRefusal::None) return refusal;
  postClick(control, POINT{1, 1}, false);
  return InputRefusal::None;
}

// The window tests repeat checkWindow without its iconic test, which is what lets a minimized
// window take the command. Only the parent's WM_COMMAND is posted, with the control's handle in
// the low word and BN_CLICKED in the high word, so nothing reaches the control and the focus is
// not moved.
InputRefusal pressButton(HWND topLevel, int id) {
  Window* window = findWindow(topLevel);
  if (!window) return InputRefusal::NoWindow;
  if (!(window->style & WS_VISIBLE)) return InputRefusal::Hidden;
  if (window->style & WS_DISABLED) return InputRefusal::Disabled;
  HWND control = GetDlgItem(topLevel, id);
  if (!control) return InputRefusal::NoControl;
  if (!IsWindowVisible(control)) return InputRefusal::Hidden;
  if (!IsWindowEnabled(control)) return InputRefusal::Disabled;
  postInput(topLevel, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(control, BN_CLICKED));
  return InputRefusal::None;
}

// listBoxItemPoint also scrolls the item into view, so the posted point lands on that item's row.
InputRefusal clickListItem(HWND topLevel, int id, int index, bool doubleClick) {
  HWND control = GetDlgItem(topLevel, id);
  if (InputRefusal refusal = checkControl(topLevel, control); refusal != InputRefusal::None) return refusal;
  std::optional<POINT> point = listBoxItemPoint(control, index);
  if (!point) return InputRefusal::NoItem;
  postClick(control, *point, doubleClick);
  return InputRefusal::None;
}

// Dialog units become pixels through the dialog's base units. For example, with baseX 6 and baseY
// 13, the point (10,16) becomes (15,26). On a window that is not a dialog the point is taken as
// pixels even when `dialogUnits` is set.
InputRefusal clickAt(HWND topLevel, POINT point, bool dialogUnits, bool doubleClick) {
  if (InputRefusal refusal = checkWindow(topLevel); refusal != InputRefusal::None) return refusal;
  Window* window = findWindow(topLevel);
  if (dialogUnits && window->dialog)
    point = POINT{point.x * window->dialog->baseX / 4, point.y * window->dialog->baseY / 8};
  // Labels and frames lie under the controls they describe: a control is hit before them.
  HWND hit = 0;
  // In the first pass only non-static children can be hit, and in the second only statics. Within
  // a pass, the first visible child in creation order that contains the point wins.
  for (bool wantStatic : {false, true}) {
    for (HWND child : window->children) {
      Window* item = findWindow(child);
      if (!item || !(item->style & WS_VISIBLE) || !inside(item->rect, point)) continue;
      bool isStatic = SendMessage(child, WM_GETDLGCODE, 0, 0) & DLGC_STATIC;
      if (isStatic == wantStatic) {
        hit = child;
        break;
      }
    }
    if (hit) break;
  }
  if (!hit) return InputRefusal::NoControl;
  if (!IsWindowEnabled(hit)) return InputRefusal::Disabled;
  Window* item = findWindow(hit);
  // Child rectangles are in the parent's client area, so the click is re-based into the hit
  // control's own coordinates.
  postClick(hit, POINT{point.x - item->rect.left, point.y - item->rect.top}, doubleClick);
  return InputRefusal::None;
}

InputRefusal clickWindow(HWND topLevel, POINT point, bool doubleClick) {
  if (InputRefusal refusal = checkWindow(topLevel); refusal != InputRefusal::None) return refusal;
  // The point goes to the top-level window unchanged, with no hit test against its children.
  postClick(topLevel, point, doubleClick);
  return InputRefusal::None;
}

InputRefusal focusControl(HWND topLevel, int id) {
  HWND control = GetDlgItem(topLevel, id);
  if (InputRefusal refusal = checkControl(topLevel, control); refusal != InputRefusal::None) return refusal;
  focusControlAsTab(control);
  return InputRefusal::None;
}

// Minimized windows take keys, unlike typeText. With Alt, the sequence is Alt down, key down, the
// optional WM_SYSCHAR, key up, then a plain WM_KEYUP for Alt. Without Alt, only Space and
// Backspace produce a WM_CHAR; other characters come through typeText.
InputRefusal pressKey(HWND topLevel, const Key& key) {
  if (InputRefusal refusal = checkWindow(topLevel); refusal != InputRefusal::None && refusal != InputRefusal::Minimized)
    return refusal;
  HWND target = keyTarget(topLevel);
  if (key.alt) {
    postInput(target, WM_SYSKEYDOWN, VK_MENU);
    postInput(target, WM_SYSKEYDOWN, key.vk);
    if (key.letter) postInput(target, WM_SYSCHAR, static_cast<unsigned char>(key.letter));
    postInput(target, WM_SYSKEYUP, key.vk);
    postInput(target, WM_KEYUP, VK_MENU);
    return InputRefusal::None;
  }
  if (key.shift) postInput(target, WM_KEYDOWN, VK_SHIFT);
  postInput(target, WM_KEYDOWN, key.vk);
  if (key.vk == VK_SPACE) postInput(target, WM_CHAR, ' ');
  if (key.vk == VK_BACK) postInput(target, WM_CHAR, VK_BACK);
  postInput(target, WM_KEYUP, key.vk);
  if (key.shift) postInput(target, WM_KEYUP, VK_SHIFT);
  return InputRefusal::None;
}

// Each decoded code point becomes one WM_CHAR. For example, the two bytes of "é" give a single
// WM_CHAR of 0xE9. The loop advances by the decoded length.
InputRefusal typeText(HWND topLevel, std::string_view utf8) {
  if (InputRefusal refusal = checkWindow(topLevel); refusal != InputRefusal::None) return refusal;
  HWND target = keyTarget(topLevel);
  for (size_t i = 0; i < utf8.size();) {
    base::Utf8Char character = base::decodeUtf8(utf8.substr(i));
    postInput(target, WM_CHAR, character.codePoint);
    i += character.length;
  }
  return InputRefusal::None;
}

// The command must be present and enabled in the system menu. A minimized window is accepted, so
// its restore can be chosen.
InputRefusal chooseSystemCommand(HWND topLevel, UINT command) {
  if (InputRefusal refusal = checkWindow(topLevel); refusal != InputRefusal::None && refusal != InputRefusal::Minimized)
    return refusal;
  if (!systemMenuHasEnabled(topLevel, command)) return InputRefusal::NoCommand;
  postInput(topLevel, WM_SYSCOMMAND, command);
  return InputRefusal::None;
}

// The focus is set directly rather than posted. It returns to lastFocus only while that window
// still exists inside `topLevel`; otherwise the top-level window takes it. A child handle is
// refused as NoWindow.
InputRefusal focusWindow(HWND topLevel) {
  if (InputRefusal refusal = checkWindow(topLevel); refusal != InputRefusal::None && refusal != InputRefusal::Minimized)
    return refusal;
  Window* window = findWindow(topLevel);
  if (window->style & WS_CHILD) return InputRefusal::NoWindow;
  SetFocus(findWindow(window->lastFocus) && isDescendant(topLevel, window->lastFocus) ? window->lastFocus : topLevel);
  return InputRefusal::None;
}

// Only existence is checked; a hidden or disabled window still gets the posted command, and its
// own WM_SYSCOMMAND handling decides.
InputRefusal minimizeWindow(HWND topLevel) {
  if (!findWindow(topLevel)) return InputRefusal::NoWindow;
  postInput(topLevel, WM_SYSCOMMAND, SC_MINIMIZE);
  return InputRefusal::None;
}

InputRefusal restoreWindow(HWND topLevel) {
  if (!findWindow(topLevel)) return InputRefusal::NoWindow;
  postInput(topLevel, WM_SYSCOMMAND, SC_RESTORE);
  return InputRefusal::None;
}

// Minimized windows are refused here. Each size is raised to at least 1, so 0 x 200 becomes 1 x
// 200. The position and z-order stay, and the window is not activated.
InputRefusal resizeWindow(HWND topLevel, int width, int height) {
  if (InputRefusal refusal = checkWindow(topLevel); refusal != InputRefusal::None) return refusal;
  if (!(GetWindowLong(topLevel, GWL_STYLE) & WS_THICKFRAME)) return InputRefusal::NoCommand;
  SetWindowPos(topLevel, 0, 0, 0, std::max(width, 1), std::max(height, 1), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return InputRefusal::None;
}

}  // namespace tl::user
