// The focus and the active top-level window.
#include <algorithm>

#include "user_internal.h"

namespace tl::user {
namespace {

// Handles may outlive their windows, so each reader checks them with findWindow.
struct FocusState {
  HWND focus = 0;
  HWND active = 0;
  std::vector<HWND> activationOrder;  // most recently active last
};

FocusState& state() {
  static FocusState instance;
  return instance;
}

bool canActivate(HWND hwnd) {
  Window* window = findWindow(hwnd);
  return window && !window->destroying && (window->style & WS_VISIBLE) && !(window->style & WS_DISABLED);
}

}  // namespace

// The outgoing window keeps its focus in lastFocus. The window is found again after WM_ACTIVATE
// because its handler may destroy it. Focus then goes back to lastFocus, or to the window itself
// unless focus is already inside it.
void activateWindow(HWND topLevel) {
  FocusState& s = state();
  Window* window = findWindow(topLevel);
  if (!window || (window->style & WS_CHILD) || s.active == topLevel) return;
  if (Window* previous = findWindow(s.active); previous && isDescendant(s.active, s.focus))
    previous->lastFocus = s.focus;
  s.active = topLevel;
  std::erase(s.activationOrder, topLevel);
  s.activationOrder.push_back(topLevel);
  SendMessage(topLevel, WM_ACTIVATE, 1, 0);
  window = findWindow(topLevel);
  if (!window) return;
  if (findWindow(window->lastFocus) && isDescendant(topLevel, window->lastFocus)) {
    SetFocus(window->lastFocus);
  } else if (!isDescendant(topLevel, s.focus)) {
    SetFocus(topLevel);
  }
}

// The closing window's owner comes first when it can be activated; otherwise the most recently
// active window that can be.
void activateNextTopLevel(HWND closing) {
  FocusState& s = state();
  std::erase(s.activationOrder, closing);
  Window* window = findWindow(closing);
  HWND next = 0;
  if (window && canActivate(window->owner)) next = window->owner;
  for (auto it = s.activationOrder.rbegin(); !next && it != s.activationOrder.rend(); ++it)
    if (canActivate(*it)) next = *it;
  if (s.active == closing) s.active = 0;
  if (isDescendant(closing, s.focus) || s.focus == closing) s.focus = 0;
  if (next) activateWindow(next);
}

// Only clears the state; sends no messages.
void forgetFocus(HWND hwnd) {
  FocusState& s = state();
  if (s.focus == hwnd) s.focus = 0;
  if (s.active == hwnd) s.active = 0;
  std::erase(s.activationOrder, hwnd);
}

void resetFocus() { state() = FocusState{}; }

}  // namespace tl::user

using namespace tl::user;

HWND SetFocus(HWND hwnd) {
  FocusState& s = state();
  HWND previous = s.focus;
  if (hwnd == 0) {
    s.focus = 0;
    if (findWindow(previous)) SendMessage(previous, WM_KILLFOCUS, 0, 0);
    return previous;
  }
  Window* window = findWindow(hwnd);
  if (!window) return 0;
  HWND top = topLevelOf(hwnd);
  // Activation may move the focus itself, which is why the focus is tested and read again below.
  if (top != s.active) activateWindow(top);
  if (s.focus == hwnd) return previous;
  previous = s.focus;
  s.focus = hwnd;
  if (Window* topWindow = findWindow(top)) topWindow->lastFocus = hwnd;
  if (findWindow(previous)) SendMessage(previous, WM_KILLFOCUS, hwnd, 0);
  // A WM_KILLFOCUS handler may have moved the focus elsewhere; then WM_SETFOCUS is not sent.
  if (s.focus == hwnd && findWindow(hwnd)) SendMessage(hwnd, WM_SETFOCUS, previous, 0);
  windowChanged(hwnd);
  return previous;
}

HWND GetFocus(void) { return findWindow(state().focus) ? state().focus : 0; }

HWND GetActiveWindow(void) { return findWindow(state().active) ? state().active : 0; }
