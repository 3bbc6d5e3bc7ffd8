// GDI as the about box uses it: bitmaps loaded from the built-in resources, window and memory
// device contexts, and BitBlt with SRCCOPY from a memory DC into a window.
#include <gdi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "gdi_objects.h"
#include "gdi/window_surface.h"
#include "known_windows.h"
#include "runtime/event_log.h"

namespace {

using tl::gdi::BitmapObject;
using tl::gdi::DeviceContext;
using tl::gdi::gdiObjects;

// The stock bitmap has no name, so it is logged as null rather than as an empty string.
void logPaint(HWND hwnd, const BitmapObject& source, int x, int y, int width, int height) {
  tl::runtime::logEvent({{"event", "paint"},
                         {"caption", tl::gdi::windowText(hwnd)},
                         {"bitmap", source.stock ? tl::runtime::LogValue(nullptr) : tl::runtime::LogValue(source.name)},
                         {"x", x},
                         {"y", y},
                         {"width", width},
                         {"height", height}});
}

}  // namespace

// The instance is ignored: bitmaps come only from the built-in resources, looked up by name, and
// an unknown name gives 0. Each call adds a new handle, so loading one name twice gives two
// objects.
HBITMAP LoadBitmap(HINSTANCE, LPCSTR lpszBitmap) {
  if (!lpszBitmap) return 0;
  std::string name = tl::res::resourceName(lpszBitmap);
  const tl::res::Bitmap* bitmap = tl::res::findBitmap(name);
  if (!bitmap) return 0;
  return gdiObjects().add(BitmapObject{bitmap, name, 0, false});
}

// Only bitmaps are described; a DC or an unknown handle gives 0.
int GetObject(HGDIOBJ hgdiobj, int cbBuffer, void FAR* lpvObject) {
  const BitmapObject* object = gdiObjects().bitmap(hgdiobj);
  if (!object) return 0;
  // A null buffer asks for the size of the record.
  if (!lpvObject) return static_cast<int>(sizeof(BITMAP));
  if (cbBuffer <= 0) return 0;
  const tl::res::Bitmap& pixels = *object->bitmap;
  BITMAP record{};
  record.bmType = 0;
  record.bmWidth = pixels.width;
  record.bmHeight = pixels.height;
  // Rows round up to 16 bits: a 1-bit bitmap 10 pixels wide takes (10 + 15) / 16 * 2 = 2 bytes per
  // row.
  record.bmWidthBytes = (pixels.width * pixels.bitsPerPixel + 15) / 16 * 2;  // rows padded to words
  record.bmPlanes = 1;
  record.bmBitsPixel = static_cast<BYTE>(pixels.bitsPerPixel);
  record.bmBits = nullptr;
  // A short buffer gets the front of the record, and the bytes copied are returned.
  size_t count = std::min(static_cast<size_t>(cbBuffer), sizeof record);
  std::memcpy(lpvObject, &record, count);
  return static_cast<int>(count);
}

BOOL DeleteObject(HGDIOBJ hgdiobj) {
  BitmapObject* object = gdiObjects().bitmap(hgdiobj);
  if (!object) return FALSE;
  // Deleting the stock bitmap reports success but keeps it.
  if (object->stock) return TRUE;
  if (object->selectedInto) return FALSE;  // still in a DC: deleting it would leave the DC drawing from nothing
  gdiObjects().remove(hgdiobj);
  return TRUE;
}

// Each call adds a separate DC handle, and each one must go back through ReleaseDC.
HDC GetDC(HWND hwnd) {
  if (!hwnd || !tl::gdi::isLiveWindow(hwnd)) return 0;
  return gdiObjects().add(DeviceContext{hwnd, 0});
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  const DeviceContext* dc = gdiObjects().dc(hdc);
  // The window must be the one the DC was taken for; a memory DC is refused here and goes to
  // DeleteDC instead.
  if (!dc || dc->isMemory() || dc->window != hwnd) return 0;
  gdiObjects().remove(hdc);
  return 1;
}

HDC CreateCompatibleDC(HDC hdc) {
  // A null hdc is accepted; the new DC starts out holding the stock bitmap.
  if (hdc && !gdiObjects().dc(hdc)) return 0;
  return gdiObjects().add(DeviceContext{0, gdiObjects().stockBitmap()});
}

BOOL DeleteDC(HDC hdc) {
  DeviceContext* dc = gdiObjects().dc(hdc);
  if (!dc || !dc->isMemory()) return FALSE;  // a window's DC goes back with ReleaseDC
  // The bitmap that was selected is freed for another DC but not deleted.
  if (BitmapObject* selected = gdiObjects().bitmap(dc->selected); selected && !selected->stock)
    selected->selectedInto = 0;
  gdiObjects().remove(hdc);
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj) {
  DeviceContext* dc = gdiObjects().dc(hdc);
  BitmapObject* bitmap = gdiObjects().bitmap(hgdiobj);
  if (!dc || !bitmap || !dc->isMemory()) return 0;
  // The stock bitmap never records a holder, so any number of DCs may hold it at once.
  if (!bitmap->stock && bitmap->selectedInto && bitmap->selectedInto != hdc) return 0;  // one DC at a time
  HBITMAP previous = dc->selected;
  // The old bitmap is released before the new one is marked, so selecting the same bitmap again
  // into the same DC leaves it marked.
  if (BitmapObject* old = gdiObjects().bitmap(previous); old && !old->stock) old->selectedInto = 0;
  dc->selected = hgdiobj;
  if (!bitmap->stock) bitmap->selectedInto = hdc;
  return previous;
}

BOOL BitBlt(HDC hdcDest, int nXDest, int nYDest, int nWidth, int nHeight, HDC hdcSrc, int nXSrc, int nYSrc,
            DWORD dwRop) {
  // Only a plain copy is drawn; any other raster operation is refused.
  if (dwRop != static_cast<DWORD>(SRCCOPY) || nWidth < 0 || nHeight < 0) return FALSE;
  const DeviceContext* dest = gdiObjects().dc(hdcDest);
  const DeviceContext* source = gdiObjects().dc(hdcSrc);
  // Drawing goes only from a memory DC to the DC of a live window.
  if (!dest || !source || dest->isMemory() || !source->isMemory() || !tl::gdi::isLiveWindow(dest->window)) return FALSE;
  const BitmapObject* object = gdiObjects().bitmap(source->selected);
  if (!object) return FALSE;
  const tl::res::Bitmap& pixels = *object->bitmap;
  // Only the part of the source rectangle that lies on the bitmap is copied.
  int64_t left = std::max<int64_t>(nXSrc, 0), top = std::max<int64_t>(nYSrc, 0);
  // The sums are taken in 64 bits so that they cannot overflow. For example, source x -5 with
  // width 20 on a 10-wide bitmap copies columns 0 to 9 and moves the destination right by 5.
  int64_t right = std::min<int64_t>(int64_t{nXSrc} + nWidth, pixels.width);
  int64_t bottom = std::min<int64_t>(int64_t{nYSrc} + nHeight, pixels.height);
  int width = static_cast<int>(std::max<int64_t>(right - left, 0));
  int height = static_cast<int>(std::max<int64_t>(bottom - top, 0));
  int64_t destX = nXDest + (left - nXSrc), destY = nYDest + (top - nYSrc);
  // A shift that takes the destination outside int range is refused instead of wrapping.
  if (destX < INT32_MIN || destX > INT32_MAX || destY < INT32_MIN || destY > INT32_MAX) return FALSE;
  int x = static_cast<int>(destX), y = static_cast<int>(destY);
  std::vector<uint32_t> rgb;
  rgb.reserve(static_cast<size_t>(width) * height);
  for (int64_t row = top; row < top + height; ++row)
    for (int64_t column = left; column < left + width; ++column) {
      // Rows are stored one after another without padding: index = row * width + column.
      uint8_t index = pixels.indices[static_cast<size_t>(row) * pixels.width + column];
      // An index past the end of the palette is drawn as the value 0.
      rgb.push_back(index < pixels.palette.size() ? pixels.palette[index] : 0);
    }
  // A zero width or height still reaches the surface and the paint log.
  tl::gdi::drawIntoWindowSurface(dest->window, x, y, width, height, rgb);
  logPaint(dest->window, *object, x, y, width, height);
  return TRUE;
}
