/*
 * A software raster of 32-bit colours: a row-major pixel vector with a stack of clip rectangles
 * whose top bounds every write. pushClip narrows the current clip by intersection and popClip
 * restores the previous one, but the full-canvas base is never removed. Every drawing method ends
 * in fillRect, pixel, blendPixel or a clipped direct write, so callers must pair each push with a
 * pop. Partly transparent colours are mixed channel by channel with rounding, and the result is
 * always made opaque.
 */
#include "canvas.h"

#include <algorithm>
#include <cstdlib>

#include <SDL.h>

namespace tl::host::sdl {

// Rectangles that do not overlap give a zero width or height. {0,0,10,10} with {20,0,5,5} gives
// {20,0,0,5}.
Rect Rect::intersect(const Rect& other) const {
  int left = std::max(x, other.x), top = std::max(y, other.y);
  int r = std::min(right(), other.right()), b = std::min(bottom(), other.bottom());
  return Rect{left, top, std::max(0, r - left), std::max(0, b - top)};
}

// Sizes below 1 become 1, so the pixel vector is never empty. The canvas starts black and clipped
// to itself.
Canvas::Canvas(int width, int height)
    : width_(std::max(1, width)),
      height_(std::max(1, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), rgb(0, 0, 0)),
      clips_{Rect{0, 0, width_, height_}} {}

void Canvas::pushClip(const Rect& rect) { clips_.push_back(clips_.back().intersect(rect)); }

void Canvas::popClip() {
  // The base clip stays, so clips_.back() is always valid.
  if (clips_.size() > 1) clips_.pop_back();
}

void Canvas::fillRect(const Rect& rect, Color color) {
  // Clipping first keeps every row and column index inside pixels_.
  Rect area = rect.intersect(clips_.back());
  for (int y = area.y; y < area.bottom(); ++y)
    std::fill_n(pixels_.begin() + static_cast<ptrdiff_t>(y) * width_ + area.x, area.w, color);
}

void Canvas::frameRect(const Rect& rect, Color color) {
  if (rect.w <= 0 || rect.h <= 0) return;
  hline(rect.x, rect.y, rect.w, color);
  hline(rect.x, rect.bottom() - 1, rect.w, color);
  vline(rect.x, rect.y, rect.h, color);
  vline(rect.right() - 1, rect.y, rect.h, color);
}

// Ring i is inset by i. The light lines stop one pixel short, so the dark edges take the corners,
// and a thickness past half the size stops early.
void Canvas::bevel(const Rect& rect, Color light, Color dark, int thickness) {
  for (int i = 0; i < thickness; ++i) {
    Rect r = rect.inset(i);
    if (r.w <= 0 || r.h <= 0) return;
    hline(r.x, r.y, r.w - 1, light);
    vline(r.x, r.y, r.h - 1, light);
    hline(r.x, r.bottom() - 1, r.w, dark);
    vline(r.right() - 1, r.y, r.h, dark);
  }
}

// Every second pixel along each edge, counting from the top-left corner.
void Canvas::dottedRect(const Rect& rect, Color color) {
  for (int x = rect.x; x < rect.right(); x += 2) {
    pixel(x, rect.y, color);
    pixel(x, rect.bottom() - 1, color);
  }
  for (int y = rect.y; y < rect.bottom(); y += 2) {
    pixel(rect.x, y, color);
    pixel(rect.right() - 1, y, color);
  }
}

void Canvas::pixel(int x, int y, Color color) {
  if (clips_.back().contains(x, y)) pixels_[static_cast<size_t>(y) * width_ + x] = color;
}

void Canvas::hline(int x, int y, int w, Color color) { fillRect(Rect{x, y, w, 1}, color); }

void Canvas::vline(int x, int y, int h, Color color) { fillRect(Rect{x, y, 1, h}, color); }

// Bresenham's integer line, with both endpoints drawn: it steps in x when 2*error >= dy and in y
// when 2*error <= dx.
void Canvas::line(int x0, int y0, int x1, int y1, Color color) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    pixel(x0, y0, color);
    if (x0 == x1 && y0 == y1) return;
    int twice = 2 * error;
    if (twice >= dy) error += dy, x0 += sx;
    if (twice <= dx) error += dx, y0 += sy;
  }
}

// The row width grows to the middle and then shrinks: size 5 gives half 2 and widths 1, 3, 5, 3,
// 1.
void Canvas::diamond(int x, int y, int size, Color fill) {
  int half = size / 2;
  for (int row = 0; row < size; ++row) {
    int distance = row <= half ? row : size - 1 - row;
    hline(x + half - distance, y + row, 2 * distance + 1, fill);
  }
}

void Canvas::diamondOutline(int x, int y, int size, Color upper, Color lower) {
  int half = size / 2;
  for (int row = 0; row < size; ++row) {
    int distance = row <= half ? row : size - 1 - row;
    // Rows above the middle take `upper`; the middle row and those below take `lower`.
    Color color = row < half ? upper : lower;
    pixel(x + half - distance, y + row, color);
    pixel(x + half + distance, y + row, color);
  }
}

void Canvas::arrow(const Rect& rect, bool up, Color color) {
  // A triangle of `half` rows, a quarter of the smaller side and at least 1, centred in the
  // rectangle. For 16x12, half = 3 and `up` gives widths 1, 3, 5.
  int half = std::max(1, std::min(rect.w, rect.h) / 4);
  int cx = rect.x + rect.w / 2, top = rect.y + (rect.h - half) / 2;
  for (int row = 0; row < half; ++row) {
    int spread = up ? row : half - 1 - row;
    hline(cx - spread, top + row, 2 * spread + 1, color);
  }
}

// Alpha 0 or a point outside the clip leaves the pixel as it is. Alpha 255 or more copies the
// colour as opaque.
void Canvas::blendPixel(int x, int y, Color color, unsigned alpha) {
  if (alpha == 0 || !clips_.back().contains(x, y)) return;
  Color& target = pixels_[static_cast<size_t>(y) * width_ + x];
  if (alpha >= 255) {
    target = 0xFF000000u | (color & 0xFFFFFF);
    return;
  }
  auto mix = [alpha](Color a, Color b, int shift) {
    unsigned ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    // Rounded weighted mean: ca 255, cb 0 and alpha 128 give (32640 + 127) / 255 = 128.
    return ((ca * alpha + cb * (255 - alpha) + 127) / 255) << shift;
  };
  target = 0xFF000000u | mix(color, target, 16) | mix(color, target, 8) | mix(color, target, 0);
}

// Each source pixel covers scale x scale target pixels, and scale must be at least 1. Opaque
// pixels are copied as they are, and the rest are blended by their own alpha.
void Canvas::blend(const Color* argb, int w, int h, int x, int y, int scale) {
  const Rect area = clips_.back().intersect(Rect{x, y, w * scale, h * scale});
  for (int row = area.y; row < area.bottom(); ++row) {
    const Color* source = argb + static_cast<size_t>((row - y) / scale) * w;
    Color* target = pixels_.data() + static_cast<size_t>(row) * width_;
    for (int col = area.x; col < area.right(); ++col) {
      const Color c = source[(col - x) / scale];
      if (c >> 24 == 0xFF)
        target[col] = c;
      else
        blendPixel(col, row, c, c >> 24);
    }
  }
}

// Only 4-byte pixels are read, and only their alpha is used, as the coverage of `color`.
void Canvas::drawAlphaMask(SDL_Surface* surface, int x, int y, Color color) {
  if (!surface || surface->format->BytesPerPixel != 4) return;
  SDL_LockSurface(surface);
  for (int row = 0; row < surface->h; ++row) {
    const auto* line =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + row * surface->pitch);
    for (int col = 0; col < surface->w; ++col) {
      Uint8 r, g, b, a;
      SDL_GetRGBA(line[col], surface->format, &r, &g, &b, &a);
      blendPixel(x + col, y + row, color, a);
    }
  }
  SDL_UnlockSurface(surface);
}

}  // namespace tl::host::sdl
