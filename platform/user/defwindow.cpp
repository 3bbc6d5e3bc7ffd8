// DefWindowProc and painting: WM_PAINT is sent for an invalid visible window when the queue is empty.
#include <gdi.h>

#include "user/display_driver.h"
#include "user_internal.h"

namespace tl::user {
namespace {

// Depth first: the window itself, then its children in order, stopping at the first one sent
// WM_PAINT. Hidden or iconic windows and their whole subtrees are skipped.
bool sendPaintTo(HWND hwnd) {
  Window* window = findWindow(hwnd);
  if (!window) return false;
  if (window->needsPaint && (window->style & WS_VISIBLE) && !window->iconic) {
    // Cleared first: a procedure that never validates must not be asked again and again.
    window->needsPaint = false;
    SendMessage(hwnd, WM_PAINT, 0, 0);
    return true;
  }
  if (window->iconic || !(window->style & WS_VISIBLE)) return false;
  // Copied because a WM_PAINT handler may create or destroy children while the loop runs.
  std::vector<HWND> children = window->children;
  for (HWND child : children)
    if (sendPaintTo(child)) return true;
  return false;
}

}  // namespace

// Sends at most one WM_PAINT per call, so the loop can take posted messages between paints. The
// flag spares the tree walk when nothing was invalidated since the last search.
bool sendPendingPaint() {
  WindowTable& table = windowTable();
  if (!table.takePaintMayBeDue()) return false;
  for (HWND top : table.topLevels()) {
    if (sendPaintTo(top)) {
      table.notePaintMayBeDue();  // others may wait behind this one
      return true;
    }
  }
  return false;
}

}  // namespace tl::user

using namespace tl::user;

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* window = findWindow(hwnd);
  if (!window) return 0;
  switch (msg) {
    case WM_SETTEXT:
      window->text = textOf(reinterpret_cast<LPCSTR>(lParam));
      windowChanged(hwnd);
      return TRUE;
    case WM_GETTEXT:
      // wParam is the size of the buffer in bytes.
      return copyText(window->text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(window->text.size());
    case WM_PAINT: {
      // Default painting only validates the window through BeginPaint.
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      // Nonzero reports the background as erased.
      return 1;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 and Alt+Space act on the top-level window and go through the queue rather than
      // being sent.
      if (wParam == VK_F4) PostMessage(topLevelOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      if (wParam == VK_SPACE) PostMessage(topLevelOf(hwnd), WM_SYSCOMMAND, SC_KEYMENU, ' ');
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before matching, so e.g. SC_CLOSE | 2 still closes.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessage(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          if (!(window->style & WS_CHILD)) ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_RESTORE:
          if (window->iconic) ShowWindow(hwnd, SW_RESTORE);
          break;
        case SC_KEYMENU:
          displayDriver().openSystemMenu(hwnd);
          break;
        default:
          break;
      }
      return 0;
    default:
      return 0;
  }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// The rectangle and the erase flag are ignored; the whole window becomes invalid.
void InvalidateRect(HWND hwnd, const RECT FAR*, BOOL) {
  if (Window* window = findWindow(hwnd)) {
    window->needsPaint = true;
    windowChanged(hwnd);
  }
}

// Paints at once, in the same way sendPaintTo does, but only for this window and without visiting
// its children.
void UpdateWindow(HWND hwnd) {
  Window* window = findWindow(hwnd);
  if (window && window->needsPaint && (window->style & WS_VISIBLE) && !window->iconic) {
    window->needsPaint = false;
    SendMessage(hwnd, WM_PAINT, 0, 0);
  }
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT FAR* lpps) {
  Window* window = findWindow(hwnd);
  if (!window || !lpps) return 0;
  // Validates the window and reports the whole client area as needing paint and erasing.
  window->needsPaint = false;
  lpps->fErase = TRUE;
  GetClientRect(hwnd, &lpps->rcPaint);
  lpps->hdc = GetDC(hwnd);
  return lpps->hdc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT FAR* lpps) {
  // The DC is released only when BeginPaint obtained one.
  if (lpps && lpps->hdc) ReleaseDC(hwnd, lpps->hdc);
}
