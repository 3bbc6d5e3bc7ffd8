// Where the driver's windows stand: a message box fitted to its text and icon, and the first
// position of a window on the screen.
#include <algorithm>

#include "sdl_display_impl.h"
#include "user/inspect.h"

namespace tl::host::sdl {

// A message box's text is wrapped at the font's real widths and its icon given room: the
// static text, the buttons and the box are moved and sized to fit.
void SdlDisplay::fitMessageBox(DialogWindow& dw) {
  std::vector<HWND> children = tl::user::childrenOf(dw.hwnd);
  if (children.empty()) return;
  dw.fitted = true;
  const Font& font = fontOf(dw.hwnd);
  int margin = 12 * scale_, iconSide = dw.view.messageBoxIcon ? 32 * scale_ : 0;
  HWND text = 0;
  std::vector<HWND> buttons;
  for (HWND child : children) {
    tl::user::ControlView view = tl::user::inspectControl(child);
    if (view.kind == tl::user::ControlKind::Static && !text) text = child;
    if (view.kind == tl::user::ControlKind::Button) buttons.push_back(child);
  }
  if (!text) return;
  int widest = 0;
  std::vector<std::string> lines = font.wrap(tl::user::inspectControl(text).text, 360 * scale_);
  for (const std::string& line : lines) widest = std::max(widest, font.width(parseCaption(line, false).text));
  int textX = margin + (iconSide ? iconSide + margin : 0);
  int textH = static_cast<int>(lines.size()) * font.height();
  int textY = margin + std::max(0, (iconSide - textH) / 2);
  SetWindowPos(text, 0, textX, textY, widest + 2 * scale_, textH, SWP_NOZORDER | SWP_NOACTIVATE);
  int buttonsW = 0, buttonH = 0, gap = 8 * scale_;
  for (HWND button : buttons) {
    RECT r{};
    GetClientRect(button, &r);
    buttonsW += static_cast<int>(r.right) + gap;
    buttonH = std::max(buttonH, static_cast<int>(r.bottom));
  }
  buttonsW = std::max(0, buttonsW - gap);
  int clientW = std::max(textX + widest + margin, buttonsW + 2 * margin);
  int buttonY = std::max(textY + textH, margin + iconSide) + margin;
  int x = (clientW - buttonsW) / 2;
  for (HWND button : buttons) {
    RECT r{};
    GetClientRect(button, &r);
    SetWindowPos(button, 0, x, buttonY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    x += static_cast<int>(r.right) + gap;
  }
  SetWindowPos(dw.hwnd, 0, 0, 0, clientW, buttonY + buttonH + margin, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  dw.view.iconRect = Rect{margin, margin, iconSide, iconSide};
}

// The program's overlapped main window while it is on the screen, or 0.
HWND SdlDisplay::mainWindow() const {
  for (const auto& [hwnd, dw] : windows_)
    if (dw.shown && (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & (WS_POPUP | WS_CHILD)) == 0) return hwnd;
  return 0;
}

// The first position: an overlapped main window is centred on the screen, a message box on its
// owner or the screen. Another pop-up stands where the model puts it (an owned dialog counts
// from its owner's client area); an unowned one opened while the main window is up counts from
// the main window's client area as an owned one would, since the main window no longer stands
// where the program's screen coordinates expect it. Each is kept wholly in the screen's work
// area: one larger than that (a tall dialog at a large scale) is shown shrunk to fit it.
void SdlDisplay::place(DialogWindow& dw) {
  RECT rect{};
  GetWindowRect(dw.hwnd, &rect);
  SDL_Rect bounds{};
  if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) bounds = SDL_Rect{0, 0, 1024, 768};
  int x = static_cast<int>(rect.left) - dw.layout.client.x, y = static_cast<int>(rect.top) - dw.layout.client.y;
  DWORD style = static_cast<DWORD>(GetWindowLong(dw.hwnd, GWL_STYLE));
  HWND main = mainWindow();
  auto window = tl::user::inspectWindow(dw.hwnd);
  const bool isDialog = tl::user::dialogBaseUnitsOf(dw.hwnd).has_value();
  if ((style & (WS_POPUP | WS_CHILD)) == 0) {
    x = bounds.x + (bounds.w - dw.layout.width) / 2;
    y = bounds.y + (bounds.h - dw.layout.height) / 2;
  } else if (window && window->isMessageBox) {
    // In the middle of its owner where the owner stands now (it may have been placed since the
    // box was made), or of the screen.
    SDL_Rect area = bounds;
    DialogWindow* owner = byHwnd(window->owner);
    if (owner && owner->window && owner->shown) {
      SDL_GetWindowPosition(owner->window->sdl(), &area.x, &area.y);
      area.w = owner->layout.width, area.h = owner->layout.height;
    }
    x = area.x + (area.w - dw.layout.width) / 2;
    y = area.y + (area.h - dw.layout.height) / 2;
  } else if (main && main != dw.hwnd && window && !window->owner && isDialog && !(style & DS_ABSALIGN)) {
    RECT mainRect{};
    GetWindowRect(main, &mainRect);
    x += static_cast<int>(mainRect.left), y += static_cast<int>(mainRect.top);
  }
  dw.window->fitWithin(bounds.w, bounds.h);
  auto [shownW, shownH] = fittedSize(dw.layout.width, dw.layout.height, bounds.w, bounds.h);
  x = std::clamp(x, bounds.x, std::max(bounds.x, bounds.x + bounds.w - shownW));
  y = std::clamp(y, bounds.y, std::max(bounds.y, bounds.y + bounds.h - shownH));
  SDL_SetWindowPosition(dw.window->sdl(), x, y);
  int left = x + dw.layout.client.x, top = y + dw.layout.client.y;
  dw.placed = true;
  if (left != rect.left || top != rect.top)
    SetWindowPos(dw.hwnd, 0, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tl::host::sdl
