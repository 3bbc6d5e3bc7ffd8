/*
 * Keeps one window directory, set by connectWindowDirectory, through which GDI asks whether a
 * window lives and what its text is. Until one is connected, no window counts as live and every
 * text is empty.
 */
#include "known_windows.h"

#include <atomic>

#include "gdi/window_directory.h"

namespace tl::gdi {
namespace {

std::atomic<const WindowDirectory*>& connected() {
  static std::atomic<const WindowDirectory*> directory{nullptr};
  return directory;
}

}  // namespace

void connectWindowDirectory(const WindowDirectory* directory) { connected() = directory; }

bool isLiveWindow(HWND hwnd) {
  const WindowDirectory* directory = connected();
  return directory && directory->isWindow(hwnd);
}

std::string windowText(HWND hwnd) {
  const WindowDirectory* directory = connected();
  return directory ? directory->windowText(hwnd) : std::string();
}

}  // namespace tl::gdi
