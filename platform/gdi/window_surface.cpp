// Per-window pixel surfaces filled by BitBlt.
#include "gdi/window_surface.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "known_windows.h"

namespace tl::gdi {
namespace {

struct Surfaces {
  std::mutex mutex;
  std::map<HWND, WindowSurface> byWindow;
  uint64_t generation = 0;
};

Surfaces& surfaces() {
  static Surfaces all;
  return all;
}

// Window handles may be reused once a window is gone; its old pixels must not show up again.
void dropDestroyedWindows(Surfaces& all) {
  std::erase_if(all.byWindow, [](const auto& entry) { return !isLiveWindow(entry.first); });
}

void grow(WindowSurface& surface, int width, int height) {
  if (width <= surface.width && height <= surface.height) return;
  WindowSurface larger;
  larger.width = std::max(width, surface.width);
  larger.height = std::max(height, surface.height);
  larger.pixels.assign(static_cast<size_t>(larger.width) * larger.height, 0);
  for (int y = 0; y < surface.height; ++y)
    std::copy_n(surface.pixels.begin() + static_cast<ptrdiff_t>(y) * surface.width, surface.width,
                larger.pixels.begin() + static_cast<ptrdiff_t>(y) * larger.width);
  surface = std::move(larger);
}

}  // namespace

uint32_t WindowSurface::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return pixels[static_cast<size_t>(y) * width + x];
}

bool withWindowSurface(HWND hwnd, const std::function<void(const WindowSurface&)>& use) {
  Surfaces& all = surfaces();
  std::lock_guard lock(all.mutex);
  dropDestroyedWindows(all);
  auto found = all.byWindow.find(hwnd);
  if (found == all.byWindow.end()) return false;
  use(found->second);
  return true;
}

uint64_t surfaceGeneration() {
  Surfaces& all = surfaces();
  std::lock_guard lock(all.mutex);
  return all.generation;
}

uint64_t surfaceGenerationOf(HWND hwnd) {
  Surfaces& all = surfaces();
  std::lock_guard lock(all.mutex);
  auto found = all.byWindow.find(hwnd);
  return found == all.byWindow.end() ? 0 : found->second.generation;
}

void drawIntoWindowSurface(HWND hwnd, int x, int y, int width, int height, const std::vector<uint32_t>& rgb) {
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height) return;
  int left = std::max(x, 0), top = std::max(y, 0);
  int right = std::min(x + width, kMaxSurfaceSide), bottom = std::min(y + height, kMaxSurfaceSide);
  if (left >= right || top >= bottom) return;
  Surfaces& all = surfaces();
  std::lock_guard lock(all.mutex);
  dropDestroyedWindows(all);
  WindowSurface& surface = all.byWindow[hwnd];
  grow(surface, right, bottom);
  for (int row = top; row < bottom; ++row)
    for (int column = left; column < right; ++column)
      surface.pixels[static_cast<size_t>(row) * surface.width + column] =
          0xFF000000u | rgb[static_cast<size_t>(row - y) * width + (column - x)];
  surface.generation = ++all.generation;
}

void forgetWindowSurface(HWND hwnd) {
  Surfaces& all = surfaces();
  std::lock_guard lock(all.mutex);
  if (all.byWindow.erase(hwnd)) ++all.generation;
}

void forgetAllWindowSurfaces() {
  Surfaces& all = surfaces();
  std::lock_guard lock(all.mutex);
  all.byWindow.clear();
  ++all.generation;
}

}  // namespace tl::gdi
