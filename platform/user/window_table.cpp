/*
 * Keeps each window in a handle store and records the creation order of the live handles. create
 * and remove keep that order in step with the store, and topLevels filters it to windows without
 * WS_CHILD. The free functions walk the parent chain of child windows.
 */
#include "window_table.h"

namespace tl::user {

Window* WindowTable::create() {
  Window* created = nullptr;
  // The factory receives the new handle, so the window holds its own handle before the store keeps
  // it.
  HWND handle = windows_.emplace([&](HWND fresh) {
    auto window = std::make_unique<Window>();
    window->handle = fresh;
    created = window.get();
    return window;
  });
  if (handle != 0) order_.push_back(handle);
  notePaintMayBeDue();
  return created;
}

void WindowTable::remove(HWND hwnd) {
  // The window is destroyed here, after the table has let go of its lock.
  std::optional<std::unique_ptr<Window>> removed = windows_.take(hwnd);
  if (removed) std::erase(order_, hwnd);
}

std::vector<HWND> WindowTable::topLevels() {
  std::vector<HWND> result;
  for (HWND handle : order_)
    if (Window* window = find(handle); window && !(window->style & WS_CHILD)) result.push_back(handle);
  return result;
}

void WindowTable::clear() {
  windows_.reset();
  order_.clear();
  paintMayBeDue_ = true;
}

WindowTable& windowTable() {
  static WindowTable table;
  return table;
}

// Climbs the chain while the window is a child whose parent still exists. A child whose parent is
// gone therefore counts as its own top level. An unknown handle gives 0.
HWND topLevelOf(HWND hwnd) {
  Window* window = findWindow(hwnd);
  while (window && (window->style & WS_CHILD) && findWindow(window->parent)) window = findWindow(window->parent);
  return window ? window->handle : 0;
}

bool isChild(HWND hwnd) {
  Window* window = findWindow(hwnd);
  return window && (window->style & WS_CHILD);
}

// Only the parents of child windows are followed, so a window is never its own descendant, and the
// parent of a top-level window is never checked.
bool isDescendant(HWND ancestor, HWND hwnd) {
  Window* window = findWindow(hwnd);
  while (window && (window->style & WS_CHILD)) {
    if (window->parent == ancestor) return true;
    window = findWindow(window->parent);
  }
  return false;
}

}  // namespace tl::user
