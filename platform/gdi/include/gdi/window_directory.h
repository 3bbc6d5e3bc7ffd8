// What GDI needs to know of windows, which the window manager above it owns: whether a handle
// names a live window, and the window's text for the paint log. The start-up code connects
// USER's directory; until then no handle names a window.
#pragma once

#include <string>

#include <wintypes.h>

namespace tl::gdi {

class WindowDirectory {
 public:
  virtual ~WindowDirectory() = default;
  // Any thread: a display driver asks while it draws a window's surface.
  virtual bool isWindow(HWND hwnd) const = 0;
  // The program's thread: the text GetWindowText gives.
  virtual std::string windowText(HWND hwnd) const = 0;
};

// The directory must outlive every later GDI call; null disconnects it.
void connectWindowDirectory(const WindowDirectory* directory);

}  // namespace tl::gdi
