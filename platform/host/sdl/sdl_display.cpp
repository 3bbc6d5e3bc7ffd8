// The sdl display driver: keeps one SDL window per visible top-level window of USER's, draws it
// when the model changes, and waits for input while the modal loop has nothing to do.
#include "host/sdl/sdl_display.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "gdi/window_surface.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"
#include "sdl_display_impl.h"
#include "kernel/resources.h"
#include "shell/drop.h"
#include "user/input.h"
#include "user/inspect.h"
#include "window_mapping.h"

namespace tl::host::sdl {
namespace {

constexpr uint32_t kVirtualStepMs = 10;

bool isInput(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_DROPCOMPLETE:
      return true;
    default:
      return false;
  }
}

}  // namespace

SdlDisplay::SdlDisplay()
    : wayland_(SDL_GetCurrentVideoDriver() && std::string(SDL_GetCurrentVideoDriver()) == "wayland"),
      scale_(scaleFromEnvironment()),
      fonts_(scale_) {
  fonts_.font(0);  // fails here, not later, when the font is missing
  wakeEvent_ = SDL_RegisterEvents(1);
  SDL_StartTextInput();
  tl::help::setHelpViewer(this);
}

SdlDisplay::~SdlDisplay() { tl::help::setHelpViewer(nullptr); }

DialogWindow* SdlDisplay::byHwnd(HWND hwnd) {
  auto found = windows_.find(hwnd);
  return found == windows_.end() ? nullptr : &found->second;
}

DialogWindow* SdlDisplay::bySdlId(Uint32 id) {
  for (auto& [hwnd, dw] : windows_)
    if (dw.window && dw.window->id() == id) return &dw;
  return nullptr;
}

// A dialog's text is drawn in its template's font, known by the base units it gave the dialog.
const Font& SdlDisplay::fontOf(HWND hwnd) {
  if (auto units = tl::user::dialogBaseUnitsOf(hwnd))
    if (const Font* font = fonts_.withBaseUnits(units->first, units->second)) return *font;
  return fonts_.font(0);
}

int SdlDisplay::itemHeightOf(HWND hwnd) {
  auto units = tl::user::dialogBaseUnitsOf(hwnd);
  return units ? std::max(1, units->second) : fontOf(hwnd).height();
}

user::DialogBaseUnits SdlDisplay::baseUnits(const std::string&, int pointSize) {
  const Font& font = fonts_.font(pointSize);
  return user::DialogBaseUnits{font.averageCharWidth(), font.height()};
}

std::optional<user::ScreenPlacement> SdlDisplay::screenPlacement(HWND hwnd) {
  DialogWindow* dw = byHwnd(hwnd);
  if (!dw || !dw->shown || dw->layout.width <= 0 || dw->layout.height <= 0) return std::nullopt;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(dw->window->sdl(), &x, &y);
  SDL_GetWindowSize(dw->window->sdl(), &w, &h);
  // The window shows its picture (frame and client) stretched to the window's size.
  const Rect& client = dw->layout.client;
  auto across = [&](int v) { return v * w / dw->layout.width; };
  auto down = [&](int v) { return v * h / dw->layout.height; };
  return user::ScreenPlacement{{x, y, w, h},
                               {x + across(client.x), y + down(client.y), across(client.w), down(client.h)}};
}

user::ScreenRect SdlDisplay::screenBounds() {
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(0, &bounds) != 0) return DisplayDriver::screenBounds();
  return user::ScreenRect{bounds.x, bounds.y, bounds.w, bounds.h};
}

std::vector<user::DriverWindowView> SdlDisplay::driverWindows() {
  std::vector<user::DriverWindowView> views;
  if (help_)
    if (std::optional<user::DriverWindowView> view = help_->view()) views.push_back(std::move(*view));
  return views;
}

void SdlDisplay::topLevelCreated(HWND hwnd) {
  DialogWindow& dw = windows_[hwnd];
  dw.hwnd = hwnd;
  if (!spareWindows_.empty()) {
    dw.window = std::move(spareWindows_.back());
    spareWindows_.pop_back();
    return;
  }
  try {
    dw.window = std::make_unique<SdlSurfaceWindow>("", 1, 1, true);
    dw.madeBeforeSized = true;
  } catch (const std::exception& fault) {
    // The window stays in the model; it cannot be shown.
    SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "%s", fault.what());
  }
}

void SdlDisplay::topLevelDestroyed(HWND hwnd) {
  if (grab_.top == hwnd) grab_ = PointerGrab{};
  // SDL 2.26 on Wayland hands a window's late configure events from libdecor to the window even
  // after it was destroyed, and crashes there: a closed window is hidden and kept for the next one.
  DialogWindow* dw = byHwnd(hwnd);
  if (wayland_ && dw && dw->window) {
    SDL_HideWindow(dw->window->sdl());
    if (dw->sdlFullScreen) SDL_SetWindowFullscreen(dw->window->sdl(), 0);
    if (dw->sdlResizable) SDL_SetWindowResizable(dw->window->sdl(), SDL_FALSE);
    spareWindows_.push_back(std::move(dw->window));
  }
  windows_.erase(hwnd);
}

void SdlDisplay::topLevelShown(HWND hwnd, bool visible) {
  DialogWindow* dw = byHwnd(hwnd);
  if (!dw) return;
  dw->dirty = true;
  if (!visible || dw->fitted) return;
  auto window = tl::user::inspectWindow(hwnd);
  if (!window || !window->isMessageBox) return;
  // The box announced last with this caption and text (a box that never showed is passed by).
  for (auto it = pendingBoxes_.rbegin(); it != pendingBoxes_.rend(); ++it) {
    bool sameText = std::any_of(window->controls.begin(), window->controls.end(),
                                [&](const tl::user::ControlView& control) { return control.text == it->text; });
    if (it->caption == window->title && sameText) {
      dw->view.messageBoxIcon = it->style & 0xF0;
      pendingBoxes_.erase(std::next(it).base());
      break;
    }
  }
  fitMessageBox(*dw);
}

void SdlDisplay::windowChanged(HWND hwnd) {
  if (DialogWindow* dw = byHwnd(hwnd)) dw->dirty = true;
}

void SdlDisplay::openSystemMenu(HWND hwnd) {
  DialogWindow* dw = byHwnd(hwnd);
  if (!dw || !dw->window) return;
  syncWindow(*dw);
  dw->menu = layoutMenu(tl::user::systemMenuEntries(hwnd), dw->layout.menuBox.x, dw->layout.menuBox.bottom(),
                        fontOf(hwnd), scale_);
  for (size_t i = 0; i < dw->menu->entries.size(); ++i)
    if (menuEntryUsable(dw->menu->entries[i], IsIconic(hwnd))) {
      dw->menu->highlighted = static_cast<int>(i);
      break;
    }
  if (IsIconic(hwnd) && mapWindow(dw->window->sdl())) SDL_RestoreWindow(dw->window->sdl()), dw->sdlIconic = false;
  SDL_RaiseWindow(dw->window->sdl());
  grab_ = PointerGrab{GrabKind::Menu, hwnd, 0, 0, 0, 0};
  dw->dirty = true;
}

std::optional<int> SdlDisplay::answerMessageBox(const user::MessageBoxInfo& box) {
  constexpr size_t kRemembered = 16;  // boxes can nest; more than this never are
  if (pendingBoxes_.size() >= kRemembered) pendingBoxes_.pop_front();
  pendingBoxes_.push_back(box);
  return std::nullopt;
}

void SdlDisplay::syncWindow(DialogWindow& dw) {
  auto view = tl::user::inspectWindow(dw.hwnd);
  if (!view || !dw.window) return;
  DWORD style = static_cast<DWORD>(GetWindowLong(dw.hwnd, GWL_STYLE));
  dw.layout = frameLayout(*view, style, scale_);
  dw.window->setTitle(view->title);
  if (view->icon != dw.icon) {
    dw.icon = view->icon;
    if (const tl::res::Icon* icon = tl::user::iconResource(view->icon))
      dw.window->setIcon(icon->width, icon->height, icon->pixels);
  }
}

void SdlDisplay::render(DialogWindow& dw) {
  dw.dirty = false;
  if (!dw.window) return;
  syncWindow(dw);
  auto view = tl::user::inspectWindow(dw.hwnd);
  if (!view) return;
  if (!view->visible) {
    if (dw.shown) SDL_HideWindow(dw.window->sdl());
    dw.shown = false;
    dw.menu.reset();
    return;
  }
  if (!dw.placed) place(dw);
  if (wayland_ && dw.madeBeforeSized) {
    remakeAtItsSize(dw);
    if (!dw.window) return;
  }
  applyWindowState(dw);
  Canvas canvas(dw.layout.width, dw.layout.height);
  const Font& font = fontOf(dw.hwnd);
  bool active = GetActiveWindow() == dw.hwnd;
  paintFrame(canvas, dw.layout, *view, active, dw.minimizePressed, font, scale_);
  paintClient(canvas, dw.layout.client.x, dw.layout.client.y, *view, font, itemHeightOf(dw.hwnd), scale_, dw.view);
  if (dw.menu) paintMenu(canvas, *dw.menu, view->iconic, font, scale_);
  // Mapped first, then drawn: the server keeps nothing drawn into an unmapped window.
  dw.window->resize(dw.layout.width, dw.layout.height);
  if (!dw.shown) {
    if (!mapWindow(dw.window->sdl())) {
      dw.dirty = true;  // no window manager mapped it yet: shown at a later pass
      return;
    }
    SDL_ShowWindow(dw.window->sdl());
    dw.shown = true;
    if (wayland_) {
      standOverOwner(dw, *view);
      SDL_SetWindowHitTest(dw.window->sdl(), &SdlDisplay::captionHitTest, this);
    }
  }
  dw.window->present(canvas);
  if (view->iconic != dw.sdlIconic) {
    dw.sdlIconic = view->iconic;
    if (view->iconic) {
      SDL_MinimizeWindow(dw.window->sdl());
    } else if (mapWindow(dw.window->sdl())) {
      SDL_RestoreWindow(dw.window->sdl());
      SDL_RaiseWindow(dw.window->sdl());
    } else {
      dw.sdlIconic = true;  // restored at a later pass, once a window manager maps it
      dw.dirty = true;
    }
  }
  // The class cursor may have changed under a pointer that does not move (the splash ends).
  if (SDL_GetMouseFocus() == dw.window->sdl()) {
    auto [x, y] = dw.window->pointer();
    updateCursor(dw, x, y);
  }
  std::string name = view->templateName.empty() ? view->title : view->templateName;
  takeSnapshot(*dw.window, name, dw.layout.width, dw.layout.height, dw.layout.client, view->iconic);
}

// A compositor maps a window at the size of its first picture and places a new window by that
// size. SDL on Wayland draws the first picture of a window at the size the window was made with
// (1 x 1 here), even when it was resized since: weston then placed it anywhere on the screen as
// a dot and it grew from there, off the screen's edges. A window not shown yet is made anew
// at its size before it is first shown.
void SdlDisplay::remakeAtItsSize(DialogWindow& dw) {
  dw.madeBeforeSized = false;
  try {
    dw.window->remake(dw.layout.width, dw.layout.height);
  } catch (const std::exception& fault) {
    SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "%s", fault.what());
    dw.window.reset();
    return;
  }
  dw.icon = 0;
  dw.sdlResizable = dw.sdlFullScreen = false;
  syncWindow(dw);
}

// Only what the program drew changed (a clip's new picture): when it covers the client, opaque,
// on a window with no controls and no menu over it, it is copied over the last frame instead of
// the whole window being painted again.
bool SdlDisplay::presentSurfaceOnly(DialogWindow& dw) {
  if (!dw.window || !dw.shown || dw.menu || dw.sdlIconic || scale_ != 1) return false;
  auto view = tl::user::inspectWindow(dw.hwnd);
  if (!view || !view->visible || view->iconic || !view->controls.empty()) return false;
  const Rect& client = dw.layout.client;
  bool presented = false;
  tl::gdi::withWindowSurface(dw.hwnd, [&](const tl::gdi::WindowSurface& surface) {
    if (surface.opaque && surface.width == client.w && surface.height == client.h)
      presented = dw.window->presentOver(client, surface.pixels.data(), surface.width);
  });
  if (!presented) return false;
  std::string name = view->templateName.empty() ? view->title : view->templateName;
  takeSnapshot(*dw.window, name, dw.layout.width, dw.layout.height, dw.layout.client, view->iconic);
  return true;
}

void SdlDisplay::applyWindowState(DialogWindow& dw) {
  const auto style = static_cast<DWORD>(GetWindowLong(dw.hwnd, GWL_STYLE));
  const bool fullScreen = isFullScreen(style);
  if (fullScreen != dw.sdlFullScreen) {
    SDL_SetWindowFullscreen(dw.window->sdl(), fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    dw.sdlFullScreen = fullScreen;
  }
  // The window manager may then size it too.
  const bool resizable = (style & WS_THICKFRAME) != 0;
  if (resizable != dw.sdlResizable) {
    SDL_SetWindowResizable(dw.window->sdl(), resizable ? SDL_TRUE : SDL_FALSE);
    dw.sdlResizable = resizable;
  }
}

void SdlDisplay::sizedFromOutside(DialogWindow& dw, int width, int height) {
  const auto style = static_cast<DWORD>(GetWindowLong(dw.hwnd, GWL_STYLE));
  const bool fullScreen = isFullScreen(style);
  // An event of the state before the last change, or of a window that keeps its size, is passed by.
  if (fullScreen != dw.sdlFullScreen || (!fullScreen && !isSizable(style))) return;
  const int clientW = std::max(1, width - (dw.layout.width - dw.layout.client.w));
  const int clientH = std::max(1, height - (dw.layout.height - dw.layout.client.h));
  RECT client{};
  GetClientRect(dw.hwnd, &client);
  if (clientW == client.right && clientH == client.bottom) return;
  if (fullScreen) {
    SetWindowPos(dw.hwnd, 0, 0, 0, clientW, clientH, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    tl::user::resizeWindow(dw.hwnd, clientW, clientH);
  }
}

// Wayland gives a client no positions: an owned window (a message box, the about box) is made a
// child of its owner's toplevel, so that the compositor keeps it over the owner and places it there.
void SdlDisplay::standOverOwner(DialogWindow& dw, const tl::user::WindowView& view) {
  DialogWindow* owner = byHwnd(view.owner);
  if (owner && owner->window && owner->shown) SDL_SetWindowModalFor(dw.window->sdl(), owner->window->sdl());
}

// The compositor moves and sizes a Wayland window: a press on an enabled window's caption bar
// starts its move, one on a sizable window's border its resize.
SDL_HitTestResult SdlDisplay::captionHitTest(SDL_Window* window, const SDL_Point* point, void* data) {
  auto* self = static_cast<SdlDisplay*>(data);
  DialogWindow* dw = self->bySdlId(SDL_GetWindowID(window));
  if (!dw || self->grab_.kind == GrabKind::Menu || !IsWindowEnabled(dw->hwnd)) return SDL_HITTEST_NORMAL;
  if (hitFrame(dw->layout, point->x, point->y) == FrameHit::Caption) return SDL_HITTEST_DRAGGABLE;
  if (!isSizable(static_cast<DWORD>(GetWindowLong(dw->hwnd, GWL_STYLE)))) return SDL_HITTEST_NORMAL;
  switch (bordersAt(dw->layout, point->x, point->y, self->scale_)) {
    case kLeft:
      return SDL_HITTEST_RESIZE_LEFT;
    case kRight:
      return SDL_HITTEST_RESIZE_RIGHT;
    case kTop:
      return SDL_HITTEST_RESIZE_TOP;
    case kBottom:
      return SDL_HITTEST_RESIZE_BOTTOM;
    case kLeft | kTop:
      return SDL_HITTEST_RESIZE_TOPLEFT;
    case kRight | kTop:
      return SDL_HITTEST_RESIZE_TOPRIGHT;
    case kLeft | kBottom:
      return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case kRight | kBottom:
      return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    default:
      return SDL_HITTEST_NORMAL;
  }
}

void SdlDisplay::renderAll() {
  uint64_t generation = tl::gdi::surfaceGeneration();
  bool surfacesChanged = generation != surfaceGeneration_;
  surfaceGeneration_ = generation;
  std::vector<HWND> handles;
  for (auto& [hwnd, dw] : windows_) handles.push_back(hwnd);
  // A window is drawn again when it changed or when what the program drew into it did (a video
  // window's pictures do not redraw the player beside it).
  for (HWND hwnd : handles) {
    DialogWindow* dw = byHwnd(hwnd);
    if (!dw) continue;
    bool redraw = dw->dirty;
    if (surfacesChanged) {
      const uint64_t drawn = tl::gdi::surfaceGenerationOf(hwnd);
      if (!redraw && drawn != dw->surfaceGeneration && presentSurfaceOnly(*dw)) {
        dw->surfaceGeneration = drawn;
        continue;
      }
      redraw = redraw || drawn != dw->surfaceGeneration;
      dw->surfaceGeneration = drawn;
    }
    if (redraw) render(*dw);
  }
  // The window USER made active (a new dialog, the owner of a closed box) takes the keyboard.
  HWND active = GetActiveWindow();
  if (active != raisedActive_) {
    DialogWindow* dw = byHwnd(active);
    if (dw && dw->shown && !dw->sdlIconic) {
      SDL_RaiseWindow(dw->window->sdl());
      SDL_SetWindowInputFocus(dw->window->sdl());
    }
    raisedActive_ = active;
  }
  if (help_) help_->renderIfNeeded();
}

void SdlDisplay::show(const tl::help::HelpSession& session) {
  try {
    if (!help_) help_ = std::make_unique<HelpWindow>(fonts_, scale_);
    help_->show(session);
  } catch (const std::exception& fault) {
    SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "%s", fault.what());
  }
}

void SdlDisplay::close() { help_.reset(); }

void SdlDisplay::wake() {
  SDL_Event event{};
  event.type = wakeEvent_;
  SDL_PushEvent(&event);
}

void SdlDisplay::handleWindowEvent(const SDL_WindowEvent& event) {
  if (help_ && event.windowID == help_->id()) {
    SDL_Event copy{};
    copy.window = event;
    copy.type = SDL_WINDOWEVENT;
    help_->handleEvent(copy);
    return;
  }
  DialogWindow* dw = bySdlId(event.windowID);
  if (!dw) return;
  HWND hwnd = dw->hwnd;
  switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
      dw->window->presentAgain();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // The last frame at once, then the program paints again what was covered (the about
      // box's picture).
      dw->window->presentAgain();
      InvalidateRect(hwnd, nullptr, TRUE);
      dw->dirty = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (!IsWindowEnabled(hwnd)) {
        raiseModalOf(hwnd);
      } else if (GetActiveWindow() != hwnd) {
        auto window = tl::user::inspectWindow(hwnd);
        SetFocus(window && window->lastFocus ? window->lastFocus : hwnd);
      }
      break;
    // A window manager that frames a window unmaps and maps it again, which SDL reports as a
    // minimise and a restore: an event the window's present state no longer bears out is stale.
    case SDL_WINDOWEVENT_MINIMIZED:
      if (!(SDL_GetWindowFlags(dw->window->sdl()) & SDL_WINDOW_MINIMIZED)) break;
      dw->sdlIconic = true;
      if (!IsIconic(hwnd)) tl::user::minimizeWindow(hwnd);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      if (SDL_GetWindowFlags(dw->window->sdl()) & SDL_WINDOW_MINIMIZED) break;
      dw->sdlIconic = false;
      if (IsIconic(hwnd)) tl::user::restoreWindow(hwnd);
      break;
    case SDL_WINDOWEVENT_MOVED: {
      dw->screenX = event.data1, dw->screenY = event.data2;
      RECT rect{};
      GetWindowRect(hwnd, &rect);
      int left = event.data1 + dw->layout.client.x, top = event.data2 + dw->layout.client.y;
      if (dw->placed && (left != rect.left || top != rect.top))
        SetWindowPos(hwnd, 0, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    case SDL_WINDOWEVENT_RESIZED:
      sizedFromOutside(*dw, event.data1, event.data2);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      if (IsWindowEnabled(hwnd)) {
        tl::user::chooseSystemCommand(hwnd, SC_CLOSE);
      } else {
        raiseModalOf(hwnd);
      }
      break;
    default:
      break;
  }
}

void SdlDisplay::handleEvent(const SDL_Event& event) {
  if (event.type == wakeEvent_) return;
  switch (event.type) {
    case SDL_WINDOWEVENT:
      return handleWindowEvent(event.window);
    case SDL_MOUSEBUTTONDOWN:
      return mouseDown(event.button);
    case SDL_MOUSEBUTTONUP:
      return mouseUp(event.button);
    case SDL_MOUSEMOTION:
      return mouseMotion(event.motion);
    case SDL_MOUSEWHEEL:
      return mouseWheel(event.wheel);
    case SDL_KEYDOWN:
      return keyDown(event.key);
    case SDL_TEXTINPUT:
      return textInput(event.text);
    case SDL_DROPBEGIN:
      dropPaths_.clear();
      return;
    case SDL_DROPFILE:
      if (event.drop.file) {
        dropPaths_.emplace_back(event.drop.file);
        SDL_free(event.drop.file);
      }
      return;
    case SDL_DROPTEXT:
      if (event.drop.file) SDL_free(event.drop.file);
      return;
    case SDL_DROPCOMPLETE: {
      // One WM_DROPFILES for the whole drop, its files in the order the desktop gave them.
      // SDL 2.26's Wayland driver names no window with a drop: it goes to the window under the
      // pointer, or else to the first window that takes dropped files.
      DialogWindow* dw = bySdlId(event.drop.windowID);
      if (!dw && event.drop.windowID == 0 && SDL_GetMouseFocus()) dw = bySdlId(SDL_GetWindowID(SDL_GetMouseFocus()));
      if (dw && !dropPaths_.empty() && IsWindowEnabled(dw->hwnd))
        tl::shell::deliverDrop(dw->hwnd, dropPaths_);
      else if (!dw && event.drop.windowID == 0 && !dropPaths_.empty())
        tl::shell::dropOnAcceptingWindow(dropPaths_);
      dropPaths_.clear();
      return;
    }
    default:
      return;
  }
}

void SdlDisplay::waitForEvents(const user::IdleRequest& request) {
  bool isVirtual = runtime::clockIsVirtual();
  int timeout = -1;
  if (isVirtual) {
    timeout = static_cast<int>(kVirtualStepMs);
  } else if (request.nextTimerDueMs) {
    uint64_t now = runtime::nowMs();
    timeout =
        *request.nextTimerDueMs > now ? static_cast<int>(std::min<uint64_t>(*request.nextTimerDueMs - now, 1000)) : 0;
  }
  SDL_Event event;
  bool got = timeout < 0 ? SDL_WaitEvent(&event) != 0 : SDL_WaitEventTimeout(&event, timeout) != 0;
  // One piece of input at a time: the modal loop handles what it posted before the next one
  // is looked at, as a queue of keystrokes typed ahead into a menu or a new dialog expects.
  while (got) {
    handleEvent(event);
    if (isInput(event)) break;
    got = SDL_PollEvent(&event) != 0;
  }
  // On the virtual clock (a run without a sound card) time follows the wall clock here, all of it
  // since the last time, so that the time the loop spends between waits is not lost when events
  // keep it busy; a stall (a debugger, a loaded machine) counts as 100 ms at most.
  if (isVirtual) {
    const uint64_t now = SDL_GetTicks64();
    const uint64_t elapsed = std::min<uint64_t>(now - followedWallMs_.value_or(now), 100);
    followedWallMs_ = now;
    for (uint64_t step = 0; step < elapsed; step += kVirtualStepMs)
      runtime::advanceVirtualClock(static_cast<uint32_t>(std::min<uint64_t>(kVirtualStepMs, elapsed - step)));
  }
}

user::IdleResult SdlDisplay::idle(const user::IdleRequest& request) {
  if (!driverLogged_) {
    // The event log opens after the driver: the first pass says which of SDL's drivers shows the windows.
    runtime::logEvent(runtime::LogRecord{{"event", "display"}, {"driver", SDL_GetCurrentVideoDriver()}});
    driverLogged_ = true;
  }
  renderAll();
  waitForEvents(request);
  return user::IdleResult::Continue;
}

}  // namespace tl::host::sdl

namespace tl::host {

std::unique_ptr<user::DisplayDriver> createSdlDisplay(std::string* whyNot) {
  try {
    return std::make_unique<sdl::SdlDisplay>();
  } catch (const std::exception& fault) {
    if (whyNot) *whyNot = fault.what();
    return nullptr;
  }
}

}  // namespace tl::host
