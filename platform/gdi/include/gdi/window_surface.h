// The pixels that BitBlt has drawn into each window, kept in client coordinates, so that a
// display driver can draw them over the window's face (the about box's picture), and the
// pictures of a video clip, which are converted only when something reads the surface: a
// display that shows it, a test that looks at it. A run without a screen converts none.
//
// Every BitBlt to a window also writes one event to the automation log:
//   {"event":"paint","caption":"About Tonlark.","bitmap":"ABOUTBOX_BMP","x":35,"y":43,"width":280,"height":265}
// caption: the window's text (GetWindowText); bitmap: the resource name the bitmap was loaded
// by (as the program passed it to LoadBitmap); x, y, width, height: the client rectangle that
// was drawn, after clipping the source rectangle to the bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <wintypes.h>

namespace tl::gdi {

struct WindowSurface {
  int width = 0;  // grows to cover everything drawn so far, from the client origin
  int height = 0;
  std::vector<uint32_t> pixels;        // width * height, 0xAARRGGBB, top row first; alpha 0 where nothing was drawn
  uint64_t generation = 0;             // surfaceGeneration() as this surface last changed
  bool opaque = false;                 // every pixel drawn, none transparent
  uint32_t pixel(int x, int y) const;  // 0 outside
};

// Writes a picture as width x height pixels (0xFFRRGGBB) at `pixels`, rows `stride` pixels apart;
// false when it cannot (the picture is then shown black).
using PictureFill = std::function<bool(uint32_t* pixels, ptrdiff_t stride, int width, int height)>;

// Largest client coordinate kept; drawing beyond it is cut off.
constexpr int kMaxSurfaceSide = 4096;

// Calls `use` with the window's surface while it cannot change; false (not called) when
// nothing has been drawn into that window or the window no longer exists.
bool withWindowSurface(HWND hwnd, const std::function<void(const WindowSurface&)>& use);
// Grows by one with every change of any surface, so a display knows when to draw again.
uint64_t surfaceGeneration();
// The generation of the window's own last change; 0 when nothing is drawn into it.
uint64_t surfaceGenerationOf(HWND hwnd);
// Copies width x height pixels (0x00RRGGBB, row after row) to (x, y) of the window's surface.
void drawIntoWindowSurface(HWND hwnd, int x, int y, int width, int height, const std::vector<uint32_t>& rgb);
// Puts a picture of width x height at (x, y) of the window's client area (cut at kMaxSurfaceSide),
// over what was there. `fill`
// runs once, on the thread of the first withWindowSurface of that window after this call (under
// the surfaces' lock), or never when another picture comes first or the window goes.
void showPictureInWindow(HWND hwnd, int x, int y, int width, int height, PictureFill fill);
// Forgets one window's pixels (its window was destroyed).
void forgetWindowSurface(HWND hwnd);
void forgetAllWindowSurfaces();

}  // namespace tl::gdi
