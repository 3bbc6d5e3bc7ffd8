#include "window_table.h"

#include <stdexcept>

namespace tl::user {

WindowTable::WindowTable()
    : liveStore_(std::make_unique<std::array<std::atomic<bool>, 65536>>()), live_(*liveStore_) {
  for (auto& flag : live_) flag.store(false);
}

Window* WindowTable::find(HWND hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

Window& WindowTable::create() {
  // Hand out numbers in a cycle so that a handle just freed is not the next one made.
  for (unsigned tries = 0; tries < 0x10000; ++tries) {
    HWND candidate = static_cast<HWND>(next_);
    next_ = next_ >= 0xFFFF ? 0x10 : next_ + 1;
    if (candidate == 0 || windows_.count(candidate)) continue;
    auto window = std::make_unique<Window>();
    window->handle = candidate;
    Window& ref = *window;
    windows_.emplace(candidate, std::move(window));
    order_.push_back(candidate);
    live_[candidate].store(true, std::memory_order_release);
    return ref;
  }
  throw std::runtime_error("no window handles left");
}

void WindowTable::remove(HWND hwnd) {
  live_[hwnd].store(false, std::memory_order_release);
  windows_.erase(hwnd);
  std::erase(order_, hwnd);
}

std::vector<HWND> WindowTable::topLevels() const {
  std::vector<HWND> result;
  for (HWND handle : order_)
    if (!(windows_.at(handle)->style & WS_CHILD)) result.push_back(handle);
  return result;
}

void WindowTable::clear() {
  for (const auto& entry : windows_) live_[entry.first].store(false);
  windows_.clear();
  order_.clear();
  next_ = 0x10;
}

WindowTable& windowTable() {
  static WindowTable table;
  return table;
}

HWND topLevelOf(HWND hwnd) {
  Window* window = findWindow(hwnd);
  while (window && (window->style & WS_CHILD) && findWindow(window->parent)) window = findWindow(window->parent);
  return window ? window->handle : 0;
}

bool isChild(HWND hwnd) {
  Window* window = findWindow(hwnd);
  return window && (window->style & WS_CHILD);
}

bool isDescendant(HWND ancestor, HWND hwnd) {
  Window* window = findWindow(hwnd);
  while (window && (window->style & WS_CHILD)) {
    if (window->parent == ancestor) return true;
    window = findWindow(window->parent);
  }
  return false;
}

}  // namespace tl::user
