// A window's pixels while it is drawn: 0xAARRGGBB, top row first, with a clip rectangle that
// every drawing call respects.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Surface;

namespace tl::host::sdl {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int right() const { return x + w; }
  int bottom() const { return y + h; }
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  Rect inset(int d) const { return Rect{x + d, y + d, w - 2 * d, h - 2 * d}; }
  Rect intersect(const Rect& other) const;
};

using Color = uint32_t;  // 0xAARRGGBB
constexpr Color rgb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<Color>(r) << 16) | (static_cast<Color>(g) << 8) | static_cast<Color>(b);
}

class Canvas {
 public:
  Canvas(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<Color>& pixels() const { return pixels_; }

  // Drawing is clipped to the intersection of the pushed rectangles.
  void pushClip(const Rect& rect);
  void popClip();

  void fillRect(const Rect& rect, Color color);
  void frameRect(const Rect& rect, Color color);
  // Light on the top and left edges, dark on the bottom and right, `thickness` pixels deep.
  void bevel(const Rect& rect, Color light, Color dark, int thickness);
  // Every other pixel of the rectangle's outline.
  void dottedRect(const Rect& rect, Color color);
  void pixel(int x, int y, Color color);
  void hline(int x, int y, int w, Color color);
  void vline(int x, int y, int h, Color color);
  void line(int x0, int y0, int x1, int y1, Color color);
  // A diamond filling the square at (x, y) of side `size` (odd sizes are symmetric).
  void diamond(int x, int y, int size, Color fill);
  // The outline of that diamond: its upper edges in `upper`, its lower edges in `lower`.
  void diamondOutline(int x, int y, int size, Color upper, Color lower);
  // A triangle pointing up or down, centred in `rect`.
  void arrow(const Rect& rect, bool up, Color color);
  // Pixels with their alpha (0: not drawn) over what is there, each as a `scale` x `scale` block.
  void blend(const Color* argb, int w, int h, int x, int y, int scale = 1);
  // A 32-bit ARGB surface such as SDL_ttf's blended text, tinted with `color`.
  void drawAlphaMask(SDL_Surface* surface, int x, int y, Color color);

 private:
  void blendPixel(int x, int y, Color color, unsigned alpha);
  int width_, height_;
  std::vector<Color> pixels_;
  std::vector<Rect> clips_;
};

}  // namespace tl::host::sdl
