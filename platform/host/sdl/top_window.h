// One SDL window: a borderless window with a software renderer that shows a canvas, its icon,
// and its snapshot file when snapshots are asked for.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "canvas.h"
#include "sdl_handles.h"

namespace tl::host::sdl {

class SdlSurfaceWindow {
 public:
  // Throws std::runtime_error when SDL cannot make the window or its renderer.
  SdlSurfaceWindow(const std::string& title, int width, int height, bool borderless);
  SDL_Window* sdl() const { return window_.get(); }
  Uint32 id() const { return SDL_GetWindowID(window_.get()); }

  void setTitle(const std::string& title);
  void setIcon(int width, int height, const std::vector<uint32_t>& argb);
  // The largest size the window may take on the screen (0: any). A picture larger than that is
  // shown shrunk to fit, its proportions kept; pointer positions still come in its pixels.
  void fitWithin(int maxWidth, int maxHeight);
  // Sizes the window for a picture of `width` x `height`.
  void resize(int width, int height);
  // Makes the window anew, hidden, for a picture of `width` x `height`: its title stays, its
  // icon, resizability and full-screen state do not. For a window never shown on Wayland, where
  // SDL's first picture keeps the size the window was made with whatever it was resized to since.
  void remake(int width, int height);
  // The pointer's position over the window, in the picture's pixels.
  std::pair<int, int> pointer() const;
  // Resizes the window to the canvas and draws it. What a window shows while it is not mapped
  // is lost: presentAgain() draws the last frame once the server has mapped or exposed it.
  void present(const Canvas& canvas);
  void presentAgain();
  // Draws `pixels` (rows `stride` apart) over the rectangle `where` of the last frame and shows
  // it: the rest is drawn as it was. False (nothing done) when `where` is not within that frame.
  bool presentOver(const Rect& where, const uint32_t* pixels, ptrdiff_t stride);
  // Writes the last presented pixels to `file` (a BMP), through a temporary file and a rename.
  bool saveSnapshot(const std::filesystem::path& file) const;

 private:
  void create(const std::string& title, int width, int height, Uint32 flags);
  void presentTexture();

  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr texture_;
  int textureW_ = 0, textureH_ = 0;
  std::vector<uint32_t> lastFrame_;
  int lastW_ = 0, lastH_ = 0;
  int maxWidth_ = 0, maxHeight_ = 0;
};

// `width` x `height` shrunk, proportions kept, to fit within `maxWidth` x `maxHeight` (0: any).
std::pair<int, int> fittedSize(int width, int height, int maxWidth, int maxHeight);

// Where snapshots go (TONLARK_SDL_SNAPSHOT), if anywhere.
std::optional<std::filesystem::path> snapshotDirectory();
// Saves a window's snapshot as NAME.bmp and logs the "snapshot" event.
void takeSnapshot(const SdlSurfaceWindow& window, const std::string& name, int width, int height, const Rect& client,
                  bool iconic);

}  // namespace tl::host::sdl
