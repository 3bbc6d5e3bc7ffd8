// The GDI handle table.
#include "gdi_objects.h"

#include <memory>

#include "gdi/window_surface.h"

namespace tl::gdi {
namespace {

// The 1 x 1 black bitmap that a new memory DC holds.
const res::Bitmap& stockPixels() {
  static const res::Bitmap black{1, 1, 1, {0x000000, 0xFFFFFF}, {0}};
  return black;
}

std::unique_ptr<GdiObjects>& current() {
  // The table sits behind a pointer so that resetGdi can replace it whole, which also builds a
  // fresh stock bitmap.
  static std::unique_ptr<GdiObjects> objects = std::make_unique<GdiObjects>();
  return objects;
}

}  // namespace

// The stock bitmap is the first object of every table, and liveObjects subtracts it.
GdiObjects::GdiObjects() { stock_ = add(BitmapObject{&stockPixels(), "", 0, true}); }

HANDLE GdiObjects::add(std::variant<BitmapObject, DeviceContext> object) { return objects_.add(std::move(object)); }

BitmapObject* GdiObjects::bitmap(HANDLE handle) {
  auto* found = objects_.find(handle);
  return found ? std::get_if<BitmapObject>(found) : nullptr;
}

DeviceContext* GdiObjects::dc(HANDLE handle) {
  auto* found = objects_.find(handle);
  return found ? std::get_if<DeviceContext>(found) : nullptr;
}

void GdiObjects::remove(HANDLE handle) {
  // Removing the stock handle is ignored, so that handle stays valid for the table's whole life.
  if (handle != stock_) objects_.remove(handle);
}

GdiObjects& gdiObjects() { return *current(); }

int liveGdiObjects() { return gdiObjects().liveObjects(); }

void resetGdi() {
  // Every earlier bitmap and DC is dropped together with the old table.
  current() = std::make_unique<GdiObjects>();
  forgetAllWindowSurfaces();
}

}  // namespace tl::gdi
