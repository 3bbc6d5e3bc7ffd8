// The pixels that BitBlt has drawn into each window, kept in client coordinates, so that a
// display driver can draw them over the window's face (the about box's picture).
//
// Every BitBlt to a window also writes one event to the automation log:
//   {"event":"paint","caption":"About Tonlark.","bitmap":"ABOUTBOX_BMP","x":35,"y":43,"width":280,"height":265}
// caption: the window's text (GetWindowText); bitmap: the resource name the bitmap was loaded
// by (as the program passed it to LoadBitmap); x, y, width, height: the client rectangle that
// was drawn, after clipping the source rectangle to the bitmap.
#pragma once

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
  uint32_t pixel(int x, int y) const;  // 0 outside
};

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
// Forgets one window's pixels (its window was destroyed).
void forgetWindowSurface(HWND hwnd);
void forgetAllWindowSurfaces();

}  // namespace tl::gdi
