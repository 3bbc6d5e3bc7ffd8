// Input from SDL, turned into USER's input path (the same calls the automation makes): clicks,
// keys, typed text, system commands. Only what a window manager or the controls' own drawing
// does (dragging, scrolling a list's view, the pressed look of a button) is the driver's.
#include <algorithm>

#include "base/text.h"
#include "sdl_display_impl.h"
#include "user/input.h"

#include "base/text.h"

namespace tl::host::sdl {
namespace {

using tl::user::ControlKind;
using tl::user::ControlView;

// Half-open test: the left and top edges count as inside, the right and bottom ones do not. With r
// = {0,0,10,10}, x = 9 is inside and x = 10 is not, so two touching rectangles never both claim a
// point.
bool inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Controls that only label or frame others: static texts, controls of class "BorShade" (case
// ignored), and group boxes, which are buttons whose low four style bits hold BS_GROUPBOX.
bool isStaticLike(const ControlView& c) {
  return c.kind == ControlKind::Static || tl::base::equalsIgnoreCase(c.className, "BorShade") ||
         (c.kind == ControlKind::Button && (c.style & 0x0F) == BS_GROUPBOX);
}

// The control under a client point as the input path finds it: controls before labels and frames.
std::optional<ControlView> controlAt(const tl::user::WindowView& view, int x, int y) {
  // Two passes: first the controls that are not static-like, then the static-like ones. A button
  // lying inside a group box thus wins over the box, though both contain the point. Within a pass,
  // the first visible match in the view's order is returned.
  for (bool wantStatic : {false, true})
    for (const ControlView& c : view.controls)
      if (c.visible && inside(c.pixels, x, y) && isStaticLike(c) == wantStatic) return c;
  return std::nullopt;
}

// Every button kind except a group box counts, whatever the low four style bits name; such a
// control acts on release under a Button grab.
bool isPushLike(const ControlView& c) {
  DWORD kind = c.style & 0x0F;
  return c.kind == ControlKind::Button && kind != BS_GROUPBOX;
}

// Gives the virtual-key code for the keys keyDown passes on as commands; both Enter keys give
// VK_RETURN. Any key not listed gives 0, which keyDown drops.
UINT virtualKeyOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_UP:
      return VK_UP;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_HOME:
      return VK_HOME;
    case SDLK_END:
      return VK_END;
    case SDLK_PAGEUP:
      return VK_PRIOR;
    case SDLK_PAGEDOWN:
      return VK_NEXT;
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_DELETE:
      return VK_DELETE;
    default:
      // Both F1..F12 ranges run in order, so the offset carries over: SDLK_F4 - SDLK_F1 = 3 gives
      // VK_F1 + 3, which is VK_F4.
      if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<UINT>(key - SDLK_F1);
      return 0;
  }
}

}  // namespace

// Keys go to USER's active window: the desktop's focus may lag behind a dialog that has just
// opened; when the user moves the focus to another of our windows, that one becomes active. A
// minimized active window (the player behind a clip's window) takes no keys: they go to the
// window they were typed in.
DialogWindow* SdlDisplay::keyboardWindow(Uint32 sdlId) {
  // Otherwise the window the event names takes the key; bySdlId may return null there, and every
  // caller then drops the input.
  DialogWindow* active = byHwnd(GetActiveWindow());
  if (active && active->shown && IsWindowVisible(active->hwnd) && !IsIconic(active->hwnd)) return active;
  return bySdlId(sdlId);
}

void SdlDisplay::raiseModalOf(HWND hwnd) {
  // Raises the first window, in the map's handle order, that USER lists as owned by hwnd and that
  // is visible, enabled and has an SDL window. Presses and keys that reach a disabled window come
  // here instead.
  for (auto& [handle, dw] : windows_) {
    if (tl::user::ownerOf(handle) == hwnd && IsWindowVisible(handle) && IsWindowEnabled(handle) && dw.window) {
      SDL_RaiseWindow(dw.window->sdl());
      return;
    }
  }
}

void SdlDisplay::scrollList(HWND list, int top) {
  // Clamps the wanted top index to 0..count-1; an empty list gives 0. With 5 items, 7 becomes 4
  // and -2 becomes 0.
  auto count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(std::clamp(top, 0, std::max(0, count - 1))), 0);
}

void SdlDisplay::updateCursor(DialogWindow& dw, int x, int y) {
  auto view = tl::user::inspectWindow(dw.hwnd);
  if (!view) return;
  // The shape is chosen in order. The wait cursor comes first, then a resize shape on a sizable
  // window's border, then an I-beam over an edit control in the client area. Any other point gets
  // the arrow.
  SDL_SystemCursor wanted = SDL_SYSTEM_CURSOR_ARROW;
  const unsigned edges =
      isSizable(static_cast<DWORD>(GetWindowLong(dw.hwnd, GWL_STYLE))) ? bordersAt(dw.layout, x, y, scale_) : 0;
  if (view->cursor == "wait") {
    wanted = SDL_SYSTEM_CURSOR_WAIT;
  } else if (edges == kLeft || edges == kRight) {
    wanted = SDL_SYSTEM_CURSOR_SIZEWE;
  } else if (edges == kTop || edges == kBottom) {
    wanted = SDL_SYSTEM_CURSOR_SIZENS;
  } else if (edges == (kLeft | kTop) || edges == (kRight | kBottom)) {
    // The top-left and bottom-right corners share one diagonal. Any other edge set (top-right,
    // bottom-left) falls through to the other diagonal.
    wanted = SDL_SYSTEM_CURSOR_SIZENWSE;
  } else if (edges) {
    wanted = SDL_SYSTEM_CURSOR_SIZENESW;
  } else if (dw.layout.client.contains(x, y)) {
    auto control = controlAt(*view, x - dw.layout.client.x, y - dw.layout.client.y);
    if (control && control->kind == ControlKind::Edit) wanted = SDL_SYSTEM_CURSOR_IBEAM;
  }
  // Each shape is created once and cached. A failed creation leaves the entry null and is tried
  // again on the next motion. SDL_SetCursor runs only when the shape changes.
  CursorPtr& cursor = cursors_[wanted];
  if (!cursor) cursor.reset(SDL_CreateSystemCursor(wanted));
  if (cursor && SDL_GetCursor() != cursor.get()) SDL_SetCursor(cursor.get());
}

void SdlDisplay::mouseDown(const SDL_MouseButtonEvent& event) {
  // The help window takes the press as a whole SDL_Event, built by copying the button event into
  // the union.
  if (help_ && event.windowID == help_->id()) {
    SDL_Event copy{};
    copy.button = event;
    return help_->handleEvent(copy);
  }
  DialogWindow* dw = bySdlId(event.windowID);
  // Only left presses in one of the driver's dialog windows do anything.
  if (!dw || event.button != SDL_BUTTON_LEFT) return;
  int x = event.x, y = event.y;
  // With the system menu open, a press inside its popup is left for the release to choose an
  // entry. Any other press closes the menu first. A press on the same window's menu box only
  // closes the menu and does not reopen it.
  if (grab_.kind == GrabKind::Menu) {
    DialogWindow* owner = byHwnd(grab_.top);
    if (owner == dw && dw->menu && dw->menu->box.contains(x, y)) return;
    if (owner) owner->menu.reset(), owner->dirty = true;
    grab_ = PointerGrab{};
    if (owner == dw && hitFrame(dw->layout, x, y) == FrameHit::MenuBox) return;
  }
  HWND hwnd = dw->hwnd;
  if (!IsWindowEnabled(hwnd)) return raiseModalOf(hwnd);
  switch (hitFrame(dw->layout, x, y)) {
    case FrameHit::MenuBox:
      // A double click on the menu box closes the window; a single one opens the system menu.
      if (event.clicks >= 2) {
        tl::user::chooseSystemCommand(hwnd, SC_CLOSE);
      } else {
        openSystemMenu(hwnd);
      }
      return;
    case FrameHit::Minimize:
      // The box only shows pressed here; mouseUp minimizes only if the release lands on the box
      // too.
      dw->minimizePressed = true;
      dw->dirty = true;
      grab_ = PointerGrab{GrabKind::Minimize, hwnd, 0, 0, 0, 0};
      return;
    case FrameHit::Caption:
      // Records the window's screen position and the press point within it; mouseMotion keeps that
      // point under the pointer.
      SDL_GetWindowPosition(dw->window->sdl(), &dw->screenX, &dw->screenY);
      grab_ = PointerGrab{GrabKind::Caption, hwnd, 0, x, y, 0};
      return;
    case FrameHit::Client:
      return clientPress(*dw, x - dw->layout.client.x, y - dw->layout.client.y, event.clicks >= 2);
    case FrameHit::None:
      // Outside every frame part, only a sizable window's border can be grabbed. The screen
      // pointer and the window's rectangle at the press are kept, so dragBorder measures each
      // motion from these fixed starting values.
      if (!isSizable(static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)))) return;
      if (unsigned edges = bordersAt(dw->layout, x, y, scale_)) {
        grab_ = PointerGrab{GrabKind::Border, hwnd};
        grab_.edges = edges;
        SDL_GetGlobalMouseState(&grab_.pressX, &grab_.pressY);
        SDL_GetWindowPosition(dw->window->sdl(), &grab_.from.x, &grab_.from.y);
        SDL_GetWindowSize(dw->window->sdl(), &grab_.from.w, &grab_.from.h);
      }
      return;
  }
}

// A drag of a sizable window's border: the edges held follow the pointer, down to a size that
// keeps the caption's boxes apart.
void SdlDisplay::dragBorder(DialogWindow& dw) {
  int pointerX = 0, pointerY = 0;
  SDL_GetGlobalMouseState(&pointerX, &pointerY);
  const int dx = pointerX - grab_.pressX, dy = pointerY - grab_.pressY;
  const int frameW = dw.layout.width - dw.layout.client.w, frameH = dw.layout.height - dw.layout.client.h;
  // Take scale 1 and frameW 10, so minW is 106. Dragging the left edge of {x 100, w 400} by 50
  // gives w 350 and x 150, so the right edge stays put. Dragging it by 400 gives w max(106, 0) =
  // 106 and x 100 + 400 - 106 = 394.
  const int minW = frameW + 96 * scale_, minH = frameH + 32 * scale_;
  const SDL_Rect& from = grab_.from;
  SDL_Rect to = from;
  if (grab_.edges & kRight) to.w = std::max(minW, from.w + dx);
  if (grab_.edges & kBottom) to.h = std::max(minH, from.h + dy);
  if (grab_.edges & kLeft) to.w = std::max(minW, from.w - dx), to.x = from.x + from.w - to.w;
  if (grab_.edges & kTop) to.h = std::max(minH, from.h - dy), to.y = from.y + from.h - to.h;
  // The window moves only when a left or top edge was dragged. USER is given the client size,
  // which is the outer size less the frame.
  if (to.x != from.x || to.y != from.y) SDL_SetWindowPosition(dw.window->sdl(), to.x, to.y);
  tl::user::resizeWindow(dw.hwnd, to.w - frameW, to.h - frameH);
}

void SdlDisplay::clientPress(DialogWindow& dw, int x, int y, bool doubleClick) {
  HWND hwnd = dw.hwnd;
  auto view = tl::user::inspectWindow(hwnd);
  if (!view) return;
  auto control = controlAt(*view, x, y);
  if (!control) {
    // A window of the program's own without controls there (a clip's display window) takes the click itself.
    if (!tl::user::dialogBaseUnitsOf(hwnd)) tl::user::clickWindow(hwnd, POINT{x, y}, doubleClick);
    return;
  }
  const ControlView& c = *control;
  bool custom = usesCustomLook(*view);
  // Scroll bar clicks on a list box with WS_VSCROLL. An arrow steps one row, and the thumb starts
  // a drag that keeps the press's offset within it. A track click pages by rows - 1, at least 1,
  // toward the press: 8 rows page by 7. A disabled bar swallows the press.
  if (c.kind == ControlKind::ListBox && (c.style & WS_VSCROLL)) {
    ScrollBarLayout bar = scrollBarOf(c, itemHeightOf(hwnd), scale_, custom);
    if (bar.bar.contains(x, y)) {
      if (!bar.enabled) return;
      if (bar.up.contains(x, y)) return scrollList(c.hwnd, c.topIndex - 1);
      if (bar.down.contains(x, y)) return scrollList(c.hwnd, c.topIndex + 1);
      if (bar.thumb.contains(x, y)) {
        grab_ = PointerGrab{GrabKind::Thumb, hwnd, c.hwnd, 0, y - bar.thumb.y, 0};
        return;
      }
      int page = std::max(1, bar.rows - 1);
      return scrollList(c.hwnd, y < bar.thumb.y ? c.topIndex - page : c.topIndex + page);
    }
  }
  if (isPushLike(c) && c.enabled) {
    // A button acts when the mouse is let go over it; until then it shows pressed.
    grab_ = PointerGrab{GrabKind::Button, hwnd, c.hwnd, 0, 0, 0};
    dw.view.pressedButton = c.hwnd;
    dw.dirty = true;
    return;
  }
  // A double click is passed on as such only to list boxes and edits.
  bool wantsDouble = doubleClick && (c.kind == ControlKind::ListBox || c.kind == ControlKind::Edit);
  // A second press that is no double click for the control is a click of its own.
  tl::user::clickAt(hwnd, POINT{x, y}, false, wantsDouble);
  // A single press in an enabled edit also sets the caret at the character under the pointer,
  // counting the field's horizontal scroll. It starts an EditSelect grab anchored there, so
  // dragging extends the selection.
  if (c.kind == ControlKind::Edit && c.enabled && !doubleClick) {
    // The caret goes where the pointer is in the drawn text.
    Rect area = editTextArea(c, custom, scale_);
    int scroll = dw.view.editScroll[c.hwnd].offset;
    size_t offset = fontOf(hwnd).offsetAt(c.text, x - area.x + scroll);
    PostMessage(c.hwnd, EM_SETSEL, 0, MAKELPARAM(offset, offset));
    grab_ = PointerGrab{GrabKind::EditSelect, hwnd, c.hwnd, 0, 0, offset};
  }
}

void SdlDisplay::mouseUp(const SDL_MouseButtonEvent& event) {
  if (help_ && event.windowID == help_->id()) {
    SDL_Event copy{};
    copy.button = event;
    return help_->handleEvent(copy);
  }
  if (event.button != SDL_BUTTON_LEFT) return;
  // Works on a copy of the grab and clears grab_ at the end for every kind but Menu. A release in
  // a window other than the grabbed one ends the grab without acting, unless a menu is open.
  PointerGrab grab = grab_;
  DialogWindow* dw = byHwnd(grab.top);
  if (!dw || !dw->window || event.windowID != dw->window->id()) {
    if (grab.kind != GrabKind::Menu) grab_ = PointerGrab{};
    return;
  }
  int x = event.x, y = event.y;
  switch (grab.kind) {
    case GrabKind::Minimize:
      dw->minimizePressed = false;
      dw->dirty = true;
      if (dw->layout.minimizeBox.contains(x, y)) tl::user::minimizeWindow(grab.top);
      break;
    case GrabKind::Button: {
      dw->view.pressedButton = 0;
      dw->dirty = true;
      // The button acts only if the release falls in its current rectangle, in client coordinates.
      // The click is then sent at the release point.
      RECT rect = tl::user::inspectControl(grab.control).pixels;
      int cx = x - dw->layout.client.x, cy = y - dw->layout.client.y;
      if (inside(rect, cx, cy)) tl::user::clickAt(grab.top, POINT{cx, cy}, false, false);
      break;
    }
    case GrabKind::Menu:
      if (dw->menu) {
        int index = menuEntryAt(*dw->menu, x, y);
        if (index >= 0) chooseMenuEntry(*dw, index);
      }
      return;  // the menu stays open until an entry is chosen or it is dismissed
    default:
      break;
  }
  grab_ = PointerGrab{};
}

void SdlDisplay::mouseMotion(const SDL_MouseMotionEvent& event) {
  if (help_ && event.windowID == help_->id()) {
    SDL_Event copy{};
    copy.motion = event;
    return help_->handleEvent(copy);
  }
  DialogWindow* dw = bySdlId(event.windowID);
  // The cursor follows the pointer in any of the driver's windows, grabbed or not; grab actions
  // below follow motion only in the grabbed window.
  if (dw) updateCursor(*dw, event.x, event.y);
  DialogWindow* grabbed = byHwnd(grab_.top);
  if (!grabbed || !grabbed->window) return;
  int x = event.x, y = event.y;
  if (event.windowID != grabbed->window->id()) return;
  switch (grab_.kind) {
    case GrabKind::Caption:
      // Keeps the pressed point under the pointer. Motion is relative to the window, whose
      // position screenX/Y follow. For example, a window at 200 pressed at 50, with the pointer
      // now at 60, moves to 210.
      SDL_SetWindowPosition(grabbed->window->sdl(), grabbed->screenX + x - grab_.offsetX,
                            grabbed->screenY + y - grab_.offsetY);
      return;
    case GrabKind::Border:
      return dragBorder(*grabbed);
    case GrabKind::Minimize: {
      bool pressed = grabbed->layout.minimizeBox.contains(x, y);
      if (pressed != grabbed->minimizePressed) grabbed->minimizePressed = pressed, grabbed->dirty = true;
      return;
    }
    case GrabKind::Button: {
      tl::user::ControlView control = tl::user::inspectControl(grab_.control);
      // The button shows pressed only while the pointer is over it. Sliding off unpresses it
      // without ending the grab, so coming back presses it again. A control that no longer exists
      // has hwnd 0 and shows unpressed.
      bool over = control.hwnd && inside(control.pixels, x - grabbed->layout.client.x, y - grabbed->layout.client.y);
      HWND pressed = over ? grab_.control : 0;
      if (pressed != grabbed->view.pressedButton) grabbed->view.pressedButton = pressed, grabbed->dirty = true;
      return;
    }
    case GrabKind::Thumb: {
      auto view = tl::user::inspectWindow(grab_.top);
      if (!view) return;
      ControlView list = tl::user::inspectControl(grab_.control);
      ScrollBarLayout bar = scrollBarOf(list, itemHeightOf(grab_.top), scale_, usesCustomLook(*view));
      // Maps the thumb's top within the track to a top index, rounded to the nearest. With travel
      // 100, maxTop 20 and the thumb 37 px down, (37*20 + 50)/100 = 7. scrollList clamps values
      // outside the range.
      int travel = bar.track.h - bar.thumb.h;
      if (!bar.enabled || travel <= 0) return;
      int offset = y - grabbed->layout.client.y - grab_.offsetY - bar.track.y;
      scrollList(grab_.control, (offset * bar.maxTop + travel / 2) / travel);
      return;
    }
    case GrabKind::EditSelect: {
      auto view = tl::user::inspectWindow(grab_.top);
      if (!view) return;
      ControlView edit = tl::user::inspectControl(grab_.control);
      Rect area = editTextArea(edit, usesCustomLook(*view), scale_);
      // The selection runs from the anchor to the character under the pointer, which may lie
      // before the anchor.
      size_t offset = fontOf(grab_.top).offsetAt(
          edit.text, x - grabbed->layout.client.x - area.x + grabbed->view.editScroll[edit.hwnd].offset);
      PostMessage(grab_.control, EM_SETSEL, 0, MAKELPARAM(grab_.anchor, offset));
      return;
    }
    case GrabKind::Menu:
      // Hovering moves the highlight only onto an entry; moving off every entry keeps the last
      // one.
      if (grabbed->menu) {
        int index = menuEntryAt(*grabbed->menu, x, y);
        if (index >= 0 && index != grabbed->menu->highlighted)
          grabbed->menu->highlighted = index, grabbed->dirty = true;
      }
      return;
    default:
      return;
  }
}

void SdlDisplay::mouseWheel(const SDL_MouseWheelEvent& event) {
  if (help_ && event.windowID == help_->id()) {
    SDL_Event copy{};
    copy.wheel = event;
    return help_->handleEvent(copy);
  }
  DialogWindow* dw = bySdlId(event.windowID);
  if (!dw || !dw->window || !IsWindowEnabled(dw->hwnd)) return;
  // The point under the pointer is read from the window, then tested against the controls like a
  // press.
  auto [x, y] = dw->window->pointer();
  auto view = tl::user::inspectWindow(dw->hwnd);
  if (!view) return;
  auto control = controlAt(*view, x - dw->layout.client.x, y - dw->layout.client.y);
  // Each notch scrolls three rows; a positive y moves the top up. With top 10, y = 1 gives 7.
  if (control && control->kind == ControlKind::ListBox && control->enabled)
    scrollList(control->hwnd, control->topIndex - 3 * event.y);
}

void SdlDisplay::chooseMenuEntry(DialogWindow& dw, int index) {
  // Out-of-range indices, including -1 for no highlight, and unusable entries are ignored, and the
  // menu stays open. A usable choice closes the menu and clears the grab before the command goes
  // to USER.
  if (!dw.menu || index < 0 || index >= static_cast<int>(dw.menu->entries.size())) return;
  tl::user::MenuEntry entry = dw.menu->entries[static_cast<size_t>(index)];
  if (!menuEntryUsable(entry, IsIconic(dw.hwnd))) return;
  dw.menu.reset();
  dw.dirty = true;
  grab_ = PointerGrab{};
  tl::user::chooseSystemCommand(dw.hwnd, entry.id);
}

bool SdlDisplay::menuKey(DialogWindow& dw, SDL_Keycode key) {
  MenuPopup& menu = *dw.menu;
  bool iconic = IsIconic(dw.hwnd);
  int count = static_cast<int>(menu.entries.size());
  // Steps through the entries with wrap-around, skipping unusable ones, and tries each at most
  // once. If none is usable, the highlight stays; with no entries the loop never runs. With
  // nothing highlighted, down starts at the first entry and up at the last. Adding count * 2 keeps
  // the sum non-negative before the modulo.
  auto stepTo = [&](int direction) {
    for (int n = 1; n <= count; ++n) {
      int index =
          ((menu.highlighted < 0 ? (direction > 0 ? -1 : 0) : menu.highlighted) + direction * n + count * 2) % count;
      if (menuEntryUsable(menu.entries[static_cast<size_t>(index)], iconic)) {
        menu.highlighted = index;
        return;
      }
    }
  };
  // While the menu is open, every key is taken, including unknown ones. A letter chooses the first
  // entry whose mnemonic equals the keycode's lowercase letter, and Alt closes the menu like
  // Escape.
  dw.dirty = true;
  switch (key) {
    case SDLK_UP:
      stepTo(-1);
      return true;
    case SDLK_DOWN:
      stepTo(1);
      return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      chooseMenuEntry(dw, menu.highlighted);
      return true;
    case SDLK_ESCAPE:
    case SDLK_LALT:
    case SDLK_RALT:
      dw.menu.reset();
      grab_ = PointerGrab{};
      return true;
    default:
      if (key >= SDLK_a && key <= SDLK_z) {
        for (int i = 0; i < count; ++i) {
          const auto& text = menu.entries[static_cast<size_t>(i)].text;
          if (text && tl::user::mnemonicOf(*text) == static_cast<char>(key)) {
            chooseMenuEntry(dw, i);
            return true;
          }
        }
      }
      return true;
  }
}

bool SdlDisplay::clipboardKey(HWND top, const SDL_Keysym& key) {
  // Copy is Ctrl+C or Ctrl+Insert, cut is Ctrl+X or Shift+Delete, paste is Ctrl+V or Shift+Insert.
  // Other keys return false so keyDown goes on. These shortcuts are consumed even when the focus
  // is not an edit inside top.
  bool ctrl = key.mod & KMOD_CTRL, shift = key.mod & KMOD_SHIFT;
  bool copy = ctrl && (key.sym == SDLK_c || key.sym == SDLK_INSERT);
  bool cut = (ctrl && key.sym == SDLK_x) || (shift && key.sym == SDLK_DELETE);
  bool paste = (ctrl && key.sym == SDLK_v) || (shift && key.sym == SDLK_INSERT);
  if (!copy && !cut && !paste) return false;
  HWND focus = GetFocus();
  if (!tl::user::isDescendant(top, focus)) return true;
  ControlView edit = tl::user::inspectControl(focus);
  if (edit.kind != ControlKind::Edit) return true;
  // The selection bounds are clamped to the text's length; an empty selection copies and cuts
  // nothing.
  size_t start = std::min<size_t>(edit.selStart, edit.text.size()),
         end = std::min<size_t>(edit.selEnd, edit.text.size());
  if ((copy || cut) && start < end) SDL_SetClipboardText(edit.text.substr(start, end - start).c_str());
  // Cutting removes the selected text with a Delete key press through USER, after the copy.
  if (cut && start < end) tl::user::pressKey(top, tl::user::Key{VK_DELETE, false, false, 0});
  if (paste && SDL_HasClipboardText()) {
    // SDL's clipboard string is copied into line, null counting as empty, and then released with
    // SDL_free.
    char* text = SDL_GetClipboardText();
    std::string line = text ? text : "";
    SDL_free(text);
    // A single-line field takes the first line.
    line = line.substr(0, line.find_first_of("\r\n"));
    // With no line break, find_first_of gives npos and the whole text is kept. The text goes
    // through USER like typed text.
    if (!line.empty()) tl::user::typeText(top, line);
  }
  return true;
}

void SdlDisplay::keyDown(const SDL_KeyboardEvent& event) {
  if (help_ && event.windowID == help_->id()) {
    SDL_Event copy{};
    copy.key = event;
    return help_->handleEvent(copy);
  }
  // Keys go through the steps in order: a disabled window raises the window it leads to, and an
  // open menu takes every key. Then come the clipboard shortcuts, and any other Ctrl combination
  // is dropped. Then come left-Alt commands, and last the keys virtualKeyOf knows, with Shift.
  // Printable characters come as text input instead.
  DialogWindow* dw = keyboardWindow(event.windowID);
  if (!dw) return;
  HWND top = dw->hwnd;
  if (!IsWindowEnabled(top)) return raiseModalOf(top);
  if (dw->menu) {
    menuKey(*dw, event.keysym.sym);
    return;
  }
  SDL_Keycode key = event.keysym.sym;
  Uint16 mod = event.keysym.mod;
  if (clipboardKey(top, event.keysym)) return;
  if (mod & KMOD_CTRL) return;
  // The left Alt key makes commands; the right one is AltGr on many layouts and types text.
  if (mod & KMOD_LALT) {
    if (key == SDLK_SPACE) {
      tl::user::pressKey(top, tl::user::Key{VK_SPACE, false, true, 0});
    } else if (key == SDLK_F4) {
      tl::user::pressKey(top, tl::user::Key{VK_F4, false, true, 0});
    } else if ((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9)) {
      // Takes the uppercase letter as the virtual key, since letter and digit virtual-key codes
      // equal their uppercase characters, and passes the typed character along with it. Alt+f
      // gives 'F' with 'f'.
      char letter = static_cast<char>(key);
      UINT vk = static_cast<UINT>(tl::base::upperCase(letter));
      tl::user::pressKey(top, tl::user::Key{vk, false, true, letter});
    }
    return;
  }
  if (UINT vk = virtualKeyOf(key)) tl::user::pressKey(top, tl::user::Key{vk, (mod & KMOD_SHIFT) != 0, false, 0});
}

void SdlDisplay::textInput(const SDL_TextInputEvent& event) {
  DialogWindow* dw = keyboardWindow(event.windowID);
  // Text is dropped while a menu is open or the window is disabled. Unlike keyDown, this does not
  // raise another window.
  if (!dw || dw->menu || !IsWindowEnabled(dw->hwnd)) return;
  std::string text = event.text;
  // The space bar arrives as a key as well; Alt and Ctrl combinations are commands, not text.
  if (text == " " || (SDL_GetModState() & (KMOD_CTRL | KMOD_LALT))) return;
  tl::user::typeText(dw->hwnd, text);
}

}  // namespace tl::host::sdl
