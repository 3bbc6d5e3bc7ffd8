// GDI's objects behind their handles: bitmaps and device contexts share one numbering, so a
// handle of the wrong kind, a deleted one or a made-up one is refused, never dereferenced.
#pragma once

#include <string>
#include <variant>

#include <wintypes.h>

#include "base/handle_table.h"
#include "gdi/gdi_task.h"
#include "kernel/resources.h"

namespace tl::gdi {

struct BitmapObject {
  const res::Bitmap* bitmap = nullptr;  // built-in resource, lives as long as the process
  std::string name;                     // as passed to LoadBitmap
  HDC selectedInto = 0;                 // the memory DC holding it, 0 when free
  bool stock = false;                   // the default bitmap of every memory DC; never deleted
};

struct DeviceContext {
  HWND window = 0;       // a window's DC (GetDC); 0 for a memory DC
  HBITMAP selected = 0;  // memory DC: its bitmap (the stock bitmap at first)
  bool isMemory() const { return window == 0; }
};

class GdiObjects {
 public:
  GdiObjects();
  // A fresh handle for the object; 0 when every handle is in use.
  HANDLE add(std::variant<BitmapObject, DeviceContext> object);
  BitmapObject* bitmap(HANDLE handle);
  DeviceContext* dc(HANDLE handle);
  void remove(HANDLE handle);
  HBITMAP stockBitmap() const { return stock_; }
  int liveObjects() const { return static_cast<int>(objects_.size()) - 1; }  // the stock bitmap not counted

 private:
  base::HandleTable<std::variant<BitmapObject, DeviceContext>> objects_;
  HBITMAP stock_ = 0;
};

// The objects of this process.
GdiObjects& gdiObjects();

}  // namespace tl::gdi
