// Our own window frame: the border, the caption bar with its text, the control-menu box that
// opens the system menu and the minimize button; and the system menu itself, drawn over the window.
#pragma once

#include <optional>
#include <vector>

#include "canvas.h"
#include "text.h"
#include "user/inspect.h"

namespace tl::host::sdl {

struct FrameLayout {
  int width = 0, height = 0;  // the whole window
  Rect caption;               // empty without WS_CAPTION
  Rect menuBox;               // empty without WS_SYSMENU
  Rect minimizeBox;           // empty without WS_MINIMIZEBOX
  Rect client;
};
FrameLayout frameLayout(const tl::user::WindowView& view, DWORD style, int scale);

// A maximized window without a caption fills the screen with its client area alone: no frame.
bool isFullScreen(DWORD style);
// A window with a sizing frame (WS_THICKFRAME) that is not full screen: its border resizes it.
bool isSizable(DWORD style);

// Which edges of a sizable window's border lie under a point: a press there drags them.
enum Edge : unsigned { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };
unsigned bordersAt(const FrameLayout& layout, int x, int y, int scale);

enum class FrameHit { None, Caption, MenuBox, Minimize, Client };
FrameHit hitFrame(const FrameLayout& layout, int x, int y);

void paintFrame(Canvas& canvas, const FrameLayout& layout, const tl::user::WindowView& view, bool active,
                bool minimizePressed, const Font& font, int scale);

// The system menu while it is open.
struct MenuPopup {
  std::vector<tl::user::MenuEntry> entries;
  std::vector<Rect> rows;  // one per entry
  Rect box;
  int highlighted = -1;
};
MenuPopup layoutMenu(const std::vector<tl::user::MenuEntry>& entries, int x, int y, const Font& font, int scale);
// Entries that make no sense in the window's state are shown greyed and cannot be chosen:
// Restore while not minimized, Minimize while minimized, and sizing, which a dialog does not do.
bool menuEntryUsable(const tl::user::MenuEntry& entry, bool iconic);
int menuEntryAt(const MenuPopup& menu, int x, int y);
void paintMenu(Canvas& canvas, const MenuPopup& menu, bool iconic, const Font& font, int scale);

}  // namespace tl::host::sdl
