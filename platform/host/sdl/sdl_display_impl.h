// The sdl display driver's parts, shared by its files: the windows it shows, the pointer's
// grab, and the event handlers that turn SDL's input into USER's input path.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "help/help_document.h"
#include "user/display_driver.h"
#include "user/inspect.h"
#include "frame.h"
#include "help_window.h"
#include "look.h"
#include "text.h"
#include "top_window.h"

namespace tl::host::sdl {

// SDL's video subsystem and the font library, open for the driver's lifetime.
class SdlSession {
 public:
  SdlSession();  // throws std::runtime_error
  ~SdlSession();
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
};

// TONLARK_SCALE when it is 1 to 4; else 2 on screens of more than 144 dots per inch, or 1.
int scaleFromEnvironment();

// A top-level window of USER's as the driver shows it.
struct DialogWindow {
  HWND hwnd = 0;
  std::unique_ptr<SdlSurfaceWindow> window;
  ViewState view;
  FrameLayout layout;
  std::optional<MenuPopup> menu;
  HICON icon = 0;
  bool dirty = true;
  uint64_t surfaceGeneration = 0;  // of the GDI surface as last drawn
  bool shown = false;              // the SDL window is on the screen
  bool placed = false;             // its first position was chosen
  bool sdlIconic = false;          // what we last asked of the window manager
  bool minimizePressed = false;
  bool fitted = false;  // a message box's layout was fitted to its text
  bool sdlFullScreen = false;  // what we last asked of SDL
  bool sdlResizable = false;
  // The window's place on the screen as the event stream last told it: pointer positions in
  // motion events are relative to it, also while a drag moves the window.
  int screenX = 0, screenY = 0;
};

enum class GrabKind { None, Caption, Minimize, Button, Thumb, EditSelect, Menu, Border };

struct PointerGrab {
  GrabKind kind = GrabKind::None;
  HWND top = 0;
  HWND control = 0;
  int offsetX = 0, offsetY = 0;  // Caption: where the pointer holds the window; Thumb: inside the thumb
  size_t anchor = 0;             // EditSelect: where the selection started
  // Border: the edges dragged, and where the pointer (on the screen) and the window stood at the press.
  unsigned edges = 0;
  int pressX = 0, pressY = 0;
  SDL_Rect from{};
};

class SdlDisplay final : public user::DisplayDriver, public tl::help::HelpViewer {
 public:
  SdlDisplay();
  ~SdlDisplay() override;

  void topLevelCreated(HWND hwnd) override;
  void topLevelDestroyed(HWND hwnd) override;
  void topLevelShown(HWND hwnd, bool visible) override;
  void openSystemMenu(HWND hwnd) override;
  void windowChanged(HWND hwnd) override;
  user::IdleResult idle(const user::IdleRequest& request) override;
  void wake() override;
  std::optional<int> answerMessageBox(const user::MessageBoxInfo& box) override;
  user::DialogBaseUnits baseUnits(const std::string& fontName, int pointSize) override;
  std::optional<user::ScreenPlacement> screenPlacement(HWND hwnd) override;
  user::ScreenRect screenBounds() override;
  std::vector<user::DriverWindowView> driverWindows() override;

  void show(const tl::help::HelpSession& session) override;
  void close() override;

 private:
  // sdl_display.cpp
  DialogWindow* byHwnd(HWND hwnd);
  DialogWindow* bySdlId(Uint32 id);
  void syncWindow(DialogWindow& dw);
  void place(DialogWindow& dw);
  HWND mainWindow() const;
  void render(DialogWindow& dw);
  bool presentSurfaceOnly(DialogWindow& dw);
  void standOverOwner(DialogWindow& dw, const tl::user::WindowView& view);
  static SDL_HitTestResult captionHitTest(SDL_Window* window, const SDL_Point* point, void* data);
  void renderAll();
  const Font& fontOf(HWND hwnd);
  int itemHeightOf(HWND hwnd);
  void fitMessageBox(DialogWindow& dw);
  void handleEvent(const SDL_Event& event);
  void handleWindowEvent(const SDL_WindowEvent& event);
  // The window was sized from outside (the window manager) or took its screen's size.
  void sizedFromOutside(DialogWindow& dw, int width, int height);
  // Shows the window full screen or framed, resizable or not, as its style says.
  void applyWindowState(DialogWindow& dw);
  void waitForEvents(const user::IdleRequest& request);

  // sdl_input.cpp
  void mouseDown(const SDL_MouseButtonEvent& event);
  void mouseUp(const SDL_MouseButtonEvent& event);
  void mouseMotion(const SDL_MouseMotionEvent& event);
  void mouseWheel(const SDL_MouseWheelEvent& event);
  void dragBorder(DialogWindow& dw);
  void clientPress(DialogWindow& dw, int x, int y, bool doubleClick);
  void keyDown(const SDL_KeyboardEvent& event);
  void textInput(const SDL_TextInputEvent& event);
  bool menuKey(DialogWindow& dw, SDL_Keycode key);
  void chooseMenuEntry(DialogWindow& dw, int index);
  bool clipboardKey(HWND top, const SDL_Keysym& key);
  void scrollList(HWND list, int top);
  void updateCursor(DialogWindow& dw, int x, int y);
  DialogWindow* keyboardWindow(Uint32 sdlId);
  void raiseModalOf(HWND hwnd);

  SdlSession session_;
  bool wayland_;  // SDL's Wayland driver shows the windows
  int scale_;
  FontSet fonts_;
  std::map<HWND, DialogWindow> windows_;
  std::vector<std::unique_ptr<SdlSurfaceWindow>> spareWindows_;  // closed windows kept for reuse (Wayland)
  std::deque<user::MessageBoxInfo> pendingBoxes_;
  std::unique_ptr<HelpWindow> help_;
  PointerGrab grab_;
  Uint32 wakeEvent_ = 0;
  uint64_t surfaceGeneration_ = 0;
  std::vector<std::string> dropPaths_;
  HWND raisedActive_ = 0;  // the active window we last raised and focused
  bool driverLogged_ = false;
  // On the virtual clock: the wall time (SDL ticks) up to which the clock has followed it.
  std::optional<uint64_t> followedWallMs_;
  std::map<SDL_SystemCursor, CursorPtr> cursors_;
};

}  // namespace tl::host::sdl
