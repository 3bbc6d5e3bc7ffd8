// Windows: creation and destruction, visibility, enabling, text, window words, position.
#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "user/display_driver.h"
#include "user_internal.h"

namespace tl::user {

// Implements the window calls over the handle table, with null or integer-resource text read as
// empty. Creation fills a Window record, sends WM_CREATE and then announces top-level windows to
// the display driver; destruction sends WM_DESTROY, then tears down children, timers, queued
// messages, focus and the system menu before the handle is freed. Every call that sends a message
// looks the handle up again afterwards, because the window procedure may destroy the window during
// the send. Changes that could need a repaint go through windowChanged. Child rectangles are kept
// relative to the parent, so screen positions are summed up the parent chain.
std::string textOf(LPCSTR text) { return text && !IS_INTRESOURCE(text) ? std::string(text) : std::string(); }

// Copies at most bufferSize - 1 characters and always terminates, returning the count without the
// terminator: "Hello world" into a 5-byte buffer gives "Hell" and 4. A null buffer or a size of 0
// or less copies nothing and returns 0.
int copyText(const std::string& text, LPSTR buffer, int bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  int length = std::min<int>(static_cast<int>(text.size()), bufferSize - 1);
  std::memcpy(buffer, text.data(), static_cast<size_t>(length));
  buffer[length] = '\0';
  return length;
}

// Returns the case-folded character after the first single '&', stepping over '&&' pairs as a
// literal ampersand: "Save && &Exit" gives the folded 'E'. A trailing '&' or no '&' at all gives
// 0.
char mnemonicOf(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return base::foldCase(text[i + 1]);
  }
  return 0;
}

// The driver is told about the top-level ancestor, so a change to a control reaches it as a change
// to the window that holds the control.
void windowChanged(HWND hwnd) {
  windowTable().notePaintMayBeDue();
  displayDriver().windowChanged(topLevelOf(hwnd));
}

// The record is filled before WM_CREATE so the procedure already sees class, style, text,
// rectangle and zeroed extra bytes. Returns 0 when no handle is free, when WM_CREATE answers -1,
// or when the procedure destroyed the window during creation.
HWND createWindowOfClass(const std::shared_ptr<WindowClass>& windowClass, const char* text, DWORD style,
                         const RECT& rect, HWND parent, int id, HINSTANCE instance) {
  Window* made = windowTable().create();
  if (!made) return 0;  // every window handle is in use
  Window& window = *made;
  HWND hwnd = window.handle;
  window.windowClass = windowClass;
  window.style = style;
  window.text = textOf(text);
  window.rect = rect;
  window.proc = windowClass->proc;
  // std::max keeps a negative count in the class from becoming a huge size_t.
  window.extraBytes.assign(static_cast<size_t>(std::max(0, windowClass->windowExtraBytes)), 0);
  window.id = id;
  (void)instance;
  // A child joins its parent's children list when the parent exists; a top-level window is owned
  // by the top-level ancestor of the given parent, so passing a control makes its dialog the
  // owner.
  if (style & WS_CHILD) {
    window.parent = parent;
    if (Window* parentWindow = findWindow(parent)) parentWindow->children.push_back(hwnd);
  } else {
    window.owner = topLevelOf(parent);
  }
  if (SendMessage(hwnd, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  // Looked up again because WM_CREATE may have destroyed the window; a top-level window created
  // visible is marked for its first paint.
  if (Window* created = findWindow(hwnd); created && !(created->style & WS_CHILD)) {
    displayDriver().topLevelCreated(hwnd);
    if (created->style & WS_VISIBLE) {
      created->needsPaint = true;
      displayDriver().topLevelShown(hwnd, true);
    }
  }
  // The driver calls could also have destroyed the window, in which case the caller gets 0 rather
  // than a dead handle.
  return findWindow(hwnd) ? hwnd : 0;
}

// Destroying a top-level window takes its children with it; clear then empties the table of
// anything the loop did not reach.
void destroyAllWindows() {
  for (HWND top : windowTable().topLevels()) DestroyWindow(top);
  windowTable().clear();
}

}  // namespace tl::user

using namespace tl::user;

// Integer-resource class names, unknown classes and children whose parent is not live are refused.
// For a child the menu argument carries the control id read as signed 16 bits, so 0xFFFF becomes
// -1. Width and height become right and bottom: x 10 with width 100 gives right 110.
HWND CreateWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y, int nWidth, int nHeight,
                  HWND hwndParent, HMENU hmenu, HINSTANCE hinst, void FAR*) {
  if (!lpszClassName || IS_INTRESOURCE(lpszClassName)) return 0;
  auto windowClass = findClass(lpszClassName);
  if (!windowClass) return 0;
  if ((dwStyle & WS_CHILD) && !findWindow(hwndParent)) return 0;
  RECT rect{x, y, x + nWidth, y + nHeight};
  return createWindowOfClass(windowClass, lpszWindowName, dwStyle, rect, hwndParent,
                             (dwStyle & WS_CHILD) ? static_cast<int>(static_cast<int16_t>(hmenu)) : 0, hinst);
}

// The destroying flag makes a nested call for the same window during teardown return FALSE instead
// of recursing. Activation moves on and the driver hides the window before WM_DESTROY, which is
// sent while the window is still whole; the handle is freed last.
BOOL DestroyWindow(HWND hwnd) {
  Window* window = findWindow(hwnd);
  if (!window || window->destroying) return FALSE;
  window->destroying = true;
  bool topLevel = !(window->style & WS_CHILD);
  if (topLevel) {
    // A top-level window that goes away gives the activation back to the one it came from.
    if (GetActiveWindow() == hwnd) activateNextTopLevel(hwnd);
    displayDriver().topLevelShown(hwnd, false);
  }
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  // The WM_DESTROY handler may already have removed the window.
  window = findWindow(hwnd);
  if (!window) return TRUE;
  // Copied because each child's destruction erases itself from this list while the loop runs.
  std::vector<HWND> children = window->children;
  for (HWND child : children) DestroyWindow(child);
  // Owned top-level windows outlive their owner; clearing the field keeps it from naming a freed
  // handle that the cycling allocator could later hand out again.
  for (HWND top : windowTable().topLevels())
    if (Window* owned = findWindow(top); owned && owned->owner == hwnd) owned->owner = 0;
  killTimersOf(hwnd);
  purgeMessagesFor(hwnd);
  forgetFocus(hwnd);
  destroySystemMenu(hwnd);
  if (Window* parent = findWindow(window->parent)) std::erase(parent->children, hwnd);
  if (topLevel) displayDriver().topLevelDestroyed(hwnd);
  windowTable().remove(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return findWindow(hwnd) != nullptr; }

// Returns the previous visibility. Minimize commands set iconic and the normal, maximized and
// restore commands clear it; any command but SW_HIDE shows, SW_MINIMIZE included.
BOOL ShowWindow(HWND hwnd, int nCmdShow) {
  Window* window = findWindow(hwnd);
  if (!window) return FALSE;
  bool wasVisible = window->style & WS_VISIBLE;
  bool show = nCmdShow != SW_HIDE;
  bool wasIconic = window->iconic;
  switch (nCmdShow) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      window->iconic = true;
      break;
    case SW_SHOWNORMAL:
    case SW_SHOWMAXIMIZED:
    case SW_RESTORE:
      window->iconic = false;
      break;
    default:
      break;
  }
  // Sent only on a change, and before the style bit flips, so the procedure still sees the old
  // state.
  if (show != wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, show, 0);
  window = findWindow(hwnd);
  // Destroyed by the procedure: the previous visibility is still the result.
  if (!window) return wasVisible;
  if (show) {
    window->style |= WS_VISIBLE;
  } else {
    window->style &= ~WS_VISIBLE;
  }
  // Only top-level windows get paint marks, WM_SIZE on minimize or restore, driver notices and
  // activation. A window is repainted when newly shown or restored from iconic; only
  // SW_SHOWNORMAL, SW_SHOW and SW_RESTORE activate it.
  if (!(window->style & WS_CHILD)) {
    if (show && (!wasVisible || (wasIconic && !window->iconic))) window->needsPaint = true;
    if (window->iconic != wasIconic) SendMessage(hwnd, WM_SIZE, 0, 0);
    if (show != wasVisible) displayDriver().topLevelShown(hwnd, show);
    if (show && (nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOW || nCmdShow == SW_RESTORE)) activateWindow(hwnd);
  }
  windowChanged(hwnd);
  return wasVisible;
}

// A window counts as visible only when it and every ancestor up to its top-level window carry
// WS_VISIBLE; a chain broken by a missing parent reads as not visible.
BOOL IsWindowVisible(HWND hwnd) {
  Window* window = findWindow(hwnd);
  while (window) {
    if (!(window->style & WS_VISIBLE)) return FALSE;
    if (!(window->style & WS_CHILD)) return TRUE;
    window = findWindow(window->parent);
  }
  return FALSE;
}

// Returns whether the window was disabled before. WM_ENABLE and the repaint notice follow only a
// real change: enabling an enabled window returns FALSE and sends nothing.
BOOL EnableWindow(HWND hwnd, BOOL fEnable) {
  Window* window = findWindow(hwnd);
  if (!window) return FALSE;
  bool wasDisabled = window->style & WS_DISABLED;
  if (fEnable) {
    window->style &= ~WS_DISABLED;
  } else {
    window->style |= WS_DISABLED;
  }
  if (wasDisabled == !fEnable) return wasDisabled;
  SendMessage(hwnd, WM_ENABLE, fEnable ? TRUE : FALSE, 0);
  windowChanged(hwnd);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* window = findWindow(hwnd);
  return window && !(window->style & WS_DISABLED);
}

// The text goes through WM_SETTEXT so the window procedure, not this call, stores it.
void SetWindowText(HWND hwnd, LPCSTR lpsz) {
  if (!findWindow(hwnd)) return;
  std::string text = textOf(lpsz);
  SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// A stale handle still leaves the caller's buffer terminated and empty; a negative cbMax is passed
// on as 0.
int GetWindowText(HWND hwnd, LPSTR lpsz, int cbMax) {
  if (!findWindow(hwnd)) return copyText("", lpsz, cbMax);
  return static_cast<int>(
      SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(std::max(cbMax, 0)), reinterpret_cast<LPARAM>(lpsz)));
}

int GetWindowTextLength(HWND hwnd) {
  if (!findWindow(hwnd)) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

namespace {

// The whole value must lie inside the extra bytes: with 8 of them a LONG fits at offset 4 (4 + 4
// <= 8) but not at 6. Negative offsets fail here.
bool extraOffsetValid(const Window& window, int offset, size_t bytes) {
  return offset >= 0 && static_cast<size_t>(offset) + bytes <= window.extraBytes.size();
}

}  // namespace

// Style reads from GWL_STYLE and GWL_EXSTYLE always reads 0; other offsets read the extra bytes,
// giving 0 when out of range. memcpy serves because offsets need not be aligned.
LONG GetWindowLong(HWND hwnd, int nOffset) {
  Window* window = findWindow(hwnd);
  if (!window) return 0;
  switch (nOffset) {
    case GWL_STYLE:
      return static_cast<LONG>(window->style);
    case GWL_EXSTYLE:
      return 0;
    default:
      break;
  }
  // A procedure address does not fit in 32 bits here, so GWL_WNDPROC reads as 0.
  if (!extraOffsetValid(*window, nOffset, sizeof(LONG))) return 0;
  LONG value;
  std::memcpy(&value, window->extraBytes.data() + nOffset, sizeof value);
  return value;
}

// GWL_STYLE replaces the whole style without sending a message and reports the change for repaint;
// extra-byte writes return the old value and report nothing.
LONG SetWindowLong(HWND hwnd, int nOffset, LONG nVal) {
  Window* window = findWindow(hwnd);
  if (!window) return 0;
  if (nOffset == GWL_STYLE) {
    LONG previous = static_cast<LONG>(window->style);
    window->style = static_cast<DWORD>(nVal);
    windowChanged(hwnd);
    return previous;
  }
  if (!extraOffsetValid(*window, nOffset, sizeof(LONG))) return 0;
  LONG previous;
  std::memcpy(&previous, window->extraBytes.data() + nOffset, sizeof previous);
  std::memcpy(window->extraBytes.data() + nOffset, &nVal, sizeof nVal);
  return previous;
}

// GWW_HWNDPARENT answers like GetParent: the parent for a child, the owner for a top-level window.
WORD GetWindowWord(HWND hwnd, int nOffset) {
  Window* window = findWindow(hwnd);
  if (!window) return 0;
  switch (nOffset) {
    case GWW_HWNDPARENT:
      return (window->style & WS_CHILD) ? window->parent : window->owner;
    case GWW_ID:
      return static_cast<WORD>(window->id);
    case GWW_HINSTANCE:
      return window->windowClass->instance;
    default:
      break;
  }
  if (!extraOffsetValid(*window, nOffset, sizeof(WORD))) return 0;
  WORD value;
  std::memcpy(&value, window->extraBytes.data() + nOffset, sizeof value);
  return value;
}

HWND GetParent(HWND hwnd) {
  Window* window = findWindow(hwnd);
  if (!window) return 0;
  return (window->style & WS_CHILD) ? window->parent : window->owner;
}

BOOL IsIconic(HWND hwnd) {
  Window* window = findWindow(hwnd);
  return window && window->iconic;
}

// FALSE for a window that is not minimized; otherwise SW_RESTORE shows it and, for a top-level
// window, activates it.
BOOL OpenIcon(HWND hwnd) {
  Window* window = findWindow(hwnd);
  if (!window || !window->iconic) return FALSE;
  ShowWindow(hwnd, SW_RESTORE);
  return TRUE;
}

// Minimizes rather than destroys, and only a top-level window that is not iconic already.
void CloseWindow(HWND hwnd) {
  Window* window = findWindow(hwnd);
  if (window && !(window->style & WS_CHILD) && !window->iconic) ShowWindow(hwnd, SW_MINIMIZE);
}

// The z-order argument is ignored. A move keeps the current size; a resize keeps the new top-left
// corner, with negative sizes clamped to 0. WM_SIZE goes out only when width or height changed, so
// moving a 100 by 50 window sends none. Show and hide flags apply after sizing.
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT fuFlags) {
  Window* window = findWindow(hwnd);
  if (!window) return FALSE;
  RECT& rect = window->rect;
  const RECT before = rect;
  if (!(fuFlags & SWP_NOMOVE)) {
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    rect = RECT{x, y, x + width, y + height};
  }
  if (!(fuFlags & SWP_NOSIZE)) {
    rect.right = rect.left + std::max(0, cx);
    rect.bottom = rect.top + std::max(0, cy);
  }
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width != before.right - before.left || height != before.bottom - before.top) {
    const WPARAM kind = (window->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(width, height));
    // The WM_SIZE handler destroyed the window; the call still reports success.
    if (!findWindow(hwnd)) return TRUE;
  }
  if (fuFlags & SWP_SHOWWINDOW) ShowWindow(hwnd, (fuFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (fuFlags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  windowChanged(hwnd);
  return TRUE;
}

// No frame is kept, so the client area is the window rectangle moved to 0,0; a stale handle gives
// an empty rectangle.
void GetClientRect(HWND hwnd, RECT FAR* lprc) {
  if (!lprc) return;
  Window* window = findWindow(hwnd);
  *lprc = window ? RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top} : RECT{};
}

// Only the screen size comes from the driver; every other metric reads 0.
int GetSystemMetrics(int nIndex) {
  const tl::user::ScreenRect screen = displayDriver().screenBounds();
  switch (nIndex) {
    case SM_CXSCREEN:
      return screen.width;
    case SM_CYSCREEN:
      return screen.height;
    default:
      return 0;
  }
}

// Each ancestor's left and top are added until a top-level window, already in screen coordinates,
// is reached: a child at 10,10 in a dialog at 100,50 reports 110,60.
void GetWindowRect(HWND hwnd, RECT FAR* lprc) {
  if (!lprc) return;
  Window* window = findWindow(hwnd);
  if (!window) {
    *lprc = RECT{};
    return;
  }
  RECT rect = window->rect;
  for (Window* parent = (window->style & WS_CHILD) ? findWindow(window->parent) : nullptr; parent;
       parent = (parent->style & WS_CHILD) ? findWindow(parent->parent) : nullptr) {
    rect.left += parent->rect.left, rect.right += parent->rect.left;
    rect.top += parent->rect.top, rect.bottom += parent->rect.top;
  }
  *lprc = rect;
}
