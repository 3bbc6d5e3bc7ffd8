// Per-window pixel surfaces filled by BitBlt.
#include "gdi/window_surface.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "known_windows.h"

namespace tl::gdi {
namespace {

// A picture given to a window and not converted yet.
struct PendingPicture {
  // Already clipped to kMaxSurfaceSide by showPictureInWindow, so convertPending writes width x
  // height at (x, y) with no further checks.
  int x = 0, y = 0, width = 0, height = 0;
  PictureFill fill;
};

// Every free function below takes this one mutex before it touches byWindow, pending or
// generation, so a picture's fill also runs while it is held.
struct Surfaces {
  std::mutex mutex;
  std::map<HWND, WindowSurface> byWindow;
  std::map<HWND, PendingPicture> pending;  // each window's newest picture not yet converted
  // One counter for all windows: each draw or picture raises it and stamps the new value on that
  // window's surface.
  uint64_t generation = 0;
};

Surfaces& surfaces() {
  static Surfaces all;
  return all;
}

// Window handles may be reused once a window is gone; its old pixels must not show up again.
void dropDestroyedWindows(Surfaces& all) {
  // Runs on every draw, picture and read, so a reused handle starts with an empty surface. Without
  // a connected directory no window is live, so every entry is dropped.
  std::erase_if(all.byWindow, [](const auto& entry) { return !isLiveWindow(entry.first); });
  std::erase_if(all.pending, [](const auto& entry) { return !isLiveWindow(entry.first); });
}

void grow(WindowSurface& surface, int width, int height) {
  // Never shrinks: a 100x50 surface grown to (80, 70) becomes 100x70.
  if (width <= surface.width && height <= surface.height) return;
  WindowSurface larger;
  larger.generation = surface.generation;
  larger.width = std::max(width, surface.width);
  larger.height = std::max(height, surface.height);
  // New pixels are 0, which is alpha 0, so they read as undrawn.
  larger.pixels.assign(static_cast<size_t>(larger.width) * larger.height, 0);
  // Rows are copied one at a time because the row length changes; the old image keeps the top-left
  // corner.
  for (int y = 0; y < surface.height; ++y)
    std::copy_n(surface.pixels.begin() + static_cast<ptrdiff_t>(y) * surface.width, surface.width,
                larger.pixels.begin() + static_cast<ptrdiff_t>(y) * larger.width);
  surface = std::move(larger);
}

// The surface after (left, top)-(right, bottom) was drawn opaque: what it covered before, or not.
void markDrawn(WindowSurface& surface, int left, int top, int right, int bottom, int widthBefore, int heightBefore) {
  // Example: on an opaque 100x50 surface, drawing (0,0)-(120,50) grows it and covers all, so it
  // stays opaque; drawing (0,40)-(100,60) grows it to 100x60 without covering the new rows, so
  // opaque becomes false.
  const bool coversAll = left == 0 && top == 0 && right == surface.width && bottom == surface.height;
  const bool grew = surface.width != widthBefore || surface.height != heightBefore;
  surface.opaque = coversAll || (surface.opaque && !grew);
}

// Converts the window's waiting picture into its surface.
void convertPending(Surfaces& all, HWND hwnd) {
  auto found = all.pending.find(hwnd);
  if (found == all.pending.end()) return;
  // Moved out and erased before fill runs, so the picture is converted at most once, even when
  // fill fails.
  PendingPicture picture = std::move(found->second);
  all.pending.erase(found);
  WindowSurface& surface = all.byWindow[hwnd];
  const int widthBefore = surface.width, heightBefore = surface.height;
  // Makes sure the rows written below lie inside pixels, whatever the surface went through since
  // the picture was shown.
  grow(surface, picture.x + picture.width, picture.y + picture.height);
  uint32_t* origin = surface.pixels.data() + static_cast<ptrdiff_t>(picture.y) * surface.width + picture.x;
  // A failed fill is overwritten with opaque black over the whole rectangle, whatever it wrote
  // before failing.
  if (!picture.fill(origin, surface.width, picture.width, picture.height))
    for (int row = 0; row < picture.height; ++row)
      std::fill_n(origin + static_cast<ptrdiff_t>(row) * surface.width, picture.width, 0xFF000000u);
  // The generation is not raised here: showPictureInWindow raised it when it placed the picture.
  markDrawn(surface, picture.x, picture.y, picture.x + picture.width, picture.y + picture.height, widthBefore,
            heightBefore);
}

// Before (left, top)-(right, bottom) is drawn: a waiting picture that it covers whole is dropped
// unconverted, one it covers in part is converted first, as it came first.
void settlePendingUnder(Surfaces& all, HWND hwnd, int left, int top, int right, int bottom) {
  auto found = all.pending.find(hwnd);
  if (found == all.pending.end()) return;
  const PendingPicture& picture = found->second;
  const int pictureRight = picture.x + picture.width, pictureBottom = picture.y + picture.height;
  // Example: a waiting picture at (10,10) of 50x50 is dropped by a draw of (0,0)-(100,100),
  // converted first by one of (40,40)-(80,80), and left waiting by one of (70,0)-(90,30), which
  // misses it.
  if (left <= picture.x && top <= picture.y && right >= pictureRight && bottom >= pictureBottom) {
    all.pending.erase(found);
  } else if (left < pictureRight && right > picture.x && top < pictureBottom && bottom > picture.y) {
    convertPending(all, hwnd);
  }
}

}  // namespace

uint32_t WindowSurface::pixel(int x, int y) const {
  // Outside reads the same as an undrawn pixel.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return pixels[static_cast<size_t>(y) * width + x];
}

bool withWindowSurface(HWND hwnd, const std::function<void(const WindowSurface&)>& use) {
  Surfaces& all = surfaces();
  std::lock_guard lock(all.mutex);
  dropDestroyedWindows(all);
  // The reader's own thread converts this window's waiting picture, under the lock, before use
  // sees the surface.
  convertPending(all, hwnd);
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
  // rgb must hold width * height pixels; a short vector or an empty rectangle draws nothing and
  // leaves every generation as it was.
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height) return;
  int left = std::max(x, 0), top = std::max(y, 0);
  // Example: x = -10 with width 30 keeps columns 0 to 19, read from column 10 of each rgb row.
  int right = std::min(x + width, kMaxSurfaceSide), bottom = std::min(y + height, kMaxSurfaceSide);
  if (left >= right || top >= bottom) return;
  Surfaces& all = surfaces();
  std::lock_guard lock(all.mutex);
  dropDestroyedWindows(all);
  // Settled before writing, so a partly covered older picture is painted first and cannot later
  // land over these newer pixels.
  settlePendingUnder(all, hwnd, left, top, right, bottom);
  WindowSurface& surface = all.byWindow[hwnd];
  const int widthBefore = surface.width, heightBefore = surface.height;
  grow(surface, right, bottom);
  for (int row = top; row < bottom; ++row) {
    const uint32_t* from = rgb.data() + static_cast<ptrdiff_t>(row - y) * width + (left - x);
    uint32_t* to = surface.pixels.data() + static_cast<ptrdiff_t>(row) * surface.width + left;
    // Input is 0x00RRGGBB; alpha is forced to 0xFF so every drawn pixel is opaque.
    for (int column = left; column < right; ++column) *to++ = 0xFF000000u | *from++;
  }
  markDrawn(surface, left, top, right, bottom, widthBefore, heightBefore);
  surface.generation = ++all.generation;
}

void showPictureInWindow(HWND hwnd, int x, int y, int width, int height, PictureFill fill) {
  x = std::clamp(x, 0, kMaxSurfaceSide), y = std::clamp(y, 0, kMaxSurfaceSide);
  // Example: x = 4000 with width 200 keeps width 96, ending at kMaxSurfaceSide.
  width = std::min(width, kMaxSurfaceSide - x), height = std::min(height, kMaxSurfaceSide - y);
  if (width <= 0 || height <= 0 || !fill) return;
  Surfaces& all = surfaces();
  std::lock_guard lock(all.mutex);
  dropDestroyedWindows(all);
  // Shown by its first reader; until then only its size is known, as the surface grows to it.
  WindowSurface& surface = all.byWindow[hwnd];
  const int widthBefore = surface.width, heightBefore = surface.height;
  grow(surface, x + width, y + height);
  // The picture counts as drawn opaque now, before fill runs, so opaque and the surface size are
  // right for a display that has not read it yet.
  markDrawn(surface, x, y, x + width, y + height, widthBefore, heightBefore);
  // Replaces any older waiting picture unconverted, even one this picture covers only in part.
  all.pending[hwnd] = PendingPicture{x, y, width, height, std::move(fill)};
  surface.generation = ++all.generation;
}

void forgetWindowSurface(HWND hwnd) {
  Surfaces& all = surfaces();
  std::lock_guard lock(all.mutex);
  all.pending.erase(hwnd);
  // Raised only when a surface existed, so forgetting an undrawn window tells no display to
  // redraw.
  if (all.byWindow.erase(hwnd)) ++all.generation;
}

void forgetAllWindowSurfaces() {
  Surfaces& all = surfaces();
  std::lock_guard lock(all.mutex);
  all.byWindow.clear();
  all.pending.clear();
  // Raised even when nothing was kept.
  ++all.generation;
}

}  // namespace tl::gdi
