// USER's window model: classes, windows and the handle table that maps small checked numbers to them.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "base/handle_table.h"
#include "user/inspect.h"

namespace tl::user {

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = 0;
  HICON icon = 0;
  HCURSOR cursor = 0;
  int windowExtraBytes = 0;
};

// What a built-in control keeps; the control's own procedure owns it.
struct ControlData {
  virtual ~ControlData() = default;
  virtual ControlKind kind() const = 0;
};

// A running modal dialog's own state.
struct DialogData {
  DLGPROC dialogProc = nullptr;
  std::string templateName;
  int baseX = 8, baseY = 16;  // pixels per 4 horizontal / 8 vertical dialog units
  bool ended = false;
  bool closedForSessionEnd = false;  // WM_CLOSE posted because the desktop asked the program to end
  int result = 0;
  LRESULT messageResult = 0;
};

struct Window {
  HWND handle = 0;
  std::shared_ptr<WindowClass> windowClass;
  HWND parent = 0;  // child windows
  HWND owner = 0;   // top-level windows
  int id = 0;
  DWORD style = 0;
  std::string text;
  RECT rect{};                         // pixels, in the parent's client area (the screen's for top-levels)
  std::optional<RECT> dialogUnitRect;  // as the template gives it: x, y, width, height
  WNDPROC proc = nullptr;
  std::vector<HWND> children;  // creation order, which is template order
  std::unique_ptr<DialogData> dialog;
  std::unique_ptr<ControlData> control;
  std::vector<BYTE> extraBytes;
  HMENU systemMenu = 0;
  HWND lastFocus = 0;  // the control that had the focus when the window was last active
  bool iconic = false;
  bool needsPaint = false;
  bool isMessageBox = false;
  bool destroying = false;
};

// Window handles run from 0x10 up, handed out in a cycle so a stale handle is not soon reused.
// The table is locked because device threads ask whether a window is live (PostMessage); the
// windows themselves belong to the program's thread.
class WindowTable {
 public:
  static constexpr HWND kFirstHandle = 0x10;

  Window* find(HWND hwnd) {
    std::unique_ptr<Window>* slot = windows_.find(hwnd);
    return slot ? slot->get() : nullptr;
  }
  // A new window under a fresh handle; null when every handle is in use.
  Window* create();
  void remove(HWND hwnd);
  // Thread-safe: true while the handle names a live window.
  bool isLive(HWND hwnd) const { return windows_.contains(hwnd); }
  // Top-level windows, oldest first.
  std::vector<HWND> topLevels();
  void clear();
  // Raised when a window is made or changed (shown, invalidated, restyled): only then can a paint
  // be due, so the modal loop looks for one only while this is up and lowers it on finding none.
  void notePaintMayBeDue() { paintMayBeDue_ = true; }
  bool takePaintMayBeDue() { return std::exchange(paintMayBeDue_, false); }

 private:
  base::HandleTable<std::unique_ptr<Window>, std::mutex> windows_{{kFirstHandle, 0xFFFF}};
  std::vector<HWND> order_;  // creation order
  bool paintMayBeDue_ = true;
};

WindowTable& windowTable();
// The window behind a handle, or null for a stale or made-up handle.
inline Window* findWindow(HWND hwnd) { return windowTable().find(hwnd); }

// Top-level ancestor of a window (the window itself for a top-level).
HWND topLevelOf(HWND hwnd);
bool isChild(HWND hwnd);

}  // namespace tl::user
