/*
 * Answers the GDI window directory from USER's window table. A window is live when the table says
 * so, and its text is read into a buffer sized from GetWindowTextLength plus one for the
 * terminator, then cut to the length that GetWindowText reports.
 */
#include "user/window_directory.h"

#include <algorithm>

#include <windows.h>

#include "window_table.h"

namespace tl::user {
namespace {

class UserWindowDirectory : public gdi::WindowDirectory {
 public:
  bool isWindow(HWND hwnd) const override { return windowTable().isLive(hwnd); }

  std::string windowText(HWND hwnd) const override {
    std::string text(static_cast<size_t>(std::max(GetWindowTextLength(hwnd), 0)) + 1, '\0');
    text.resize(static_cast<size_t>(std::max(GetWindowText(hwnd, text.data(), static_cast<int>(text.size())), 0)));
    return text;
  }
};

}  // namespace

const gdi::WindowDirectory& windowDirectory() {
  static const UserWindowDirectory directory;
  return directory;
}

}  // namespace tl::user
