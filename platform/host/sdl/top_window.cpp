/*
 * Shows canvases in an SDL window with a software renderer and one streaming texture that mirrors
 * the last frame. present() copies a whole canvas into lastFrame_ and the texture, after resize()
 * fits the window to the canvas. presentOver() patches a rectangle of both, and presentAgain()
 * redraws the texture unchanged. fitWithin() sets a size limit that resize() and remake() apply
 * through fittedSize(). A renderer logical size then keeps both the picture and pointer() in
 * canvas pixels. When an environment variable names a directory, snapshots save lastFrame_ there
 * as BMP files.
 */
#include "top_window.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "base/text.h"
#include "runtime/event_log.h"

namespace tl::host::sdl {

SdlSurfaceWindow::SdlSurfaceWindow(const std::string& title, int width, int height, bool borderless) {
  create(title, width, height, SDL_WINDOW_HIDDEN | (borderless ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE));
}

void SdlSurfaceWindow::create(const std::string& title, int width, int height, Uint32 flags) {
  // The title is made valid UTF-8, the position is left to SDL, and both sizes are at least one
  // pixel.
  window_.reset(SDL_CreateWindow(base::validUtf8Of(title).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 std::max(1, width), std::max(1, height), flags));
  if (!window_) throw std::runtime_error(std::string("cannot create a window: ") + SDL_GetError());
  // The software renderer gives the same pixels on every video driver, so snapshots repeat.
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) throw std::runtime_error(std::string("cannot create a renderer: ") + SDL_GetError());
}

// The window manager takes titles in UTF-8 only.
void SdlSurfaceWindow::setTitle(const std::string& title) {
  SDL_SetWindowTitle(window_.get(), base::validUtf8Of(title).c_str());
}

void SdlSurfaceWindow::setIcon(int width, int height, const std::vector<uint32_t>& argb) {
  // Needs at least width×height pixels, or the call does nothing. The copy exists because SDL's
  // surface uses the buffer in place rather than copying it, and it lives until SDL_SetWindowIcon
  // has read it.
  if (width <= 0 || height <= 0 || argb.size() < static_cast<size_t>(width) * height) return;
  std::vector<uint32_t> copy(argb.begin(), argb.begin() + static_cast<ptrdiff_t>(width) * height);
  SurfacePtr icon(
      SDL_CreateRGBSurfaceWithFormatFrom(copy.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888));
  if (icon) SDL_SetWindowIcon(window_.get(), icon.get());
}

// The limit applies from the next resize() or remake() on. A zero or negative bound means no
// limit, as fittedSize shows.
void SdlSurfaceWindow::fitWithin(int maxWidth, int maxHeight) { maxWidth_ = maxWidth, maxHeight_ = maxHeight; }

void SdlSurfaceWindow::remake(int width, int height) {
  auto [shownW, shownH] = fittedSize(width, height, maxWidth_, maxHeight_);
  const std::string title = SDL_GetWindowTitle(window_.get());
  const bool borderless = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_BORDERLESS) != 0;
  // The texture and renderer belong to the window, so they are released before it. Zeroing the
  // texture size makes the next present() create a new texture.
  texture_.reset();
  renderer_.reset();
  window_.reset();
  textureW_ = textureH_ = 0;
  create(title, shownW, shownH, SDL_WINDOW_HIDDEN | (borderless ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE));
}

void SdlSurfaceWindow::resize(int width, int height) {
  // A full-screen window has the screen's size; its picture is stretched to it.
  if (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) return;
  auto [shownW, shownH] = fittedSize(width, height, maxWidth_, maxHeight_);
  int currentW = 0, currentH = 0;
  SDL_GetWindowSize(window_.get(), &currentW, &currentH);
  if (currentW != shownW || currentH != shownH) SDL_SetWindowSize(window_.get(), shownW, shownH);
  // A logical size makes the renderer scale the picture and map the pointer back to it.
  bool shrunk = shownW != width || shownH != height;
  int logicalW = 0, logicalH = 0;
  SDL_RenderGetLogicalSize(renderer_.get(), &logicalW, &logicalH);
  if (shrunk && (logicalW != width || logicalH != height)) SDL_RenderSetLogicalSize(renderer_.get(), width, height);
  if (!shrunk && logicalW != 0) SDL_RenderSetLogicalSize(renderer_.get(), 0, 0);
}

std::pair<int, int> SdlSurfaceWindow::pointer() const {
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  float logicalX = 0, logicalY = 0;
  // SDL reports the mouse relative to its focus window, and this converts it to canvas pixels. In
  // the shrunk example, window x 500 becomes 1000.
  SDL_RenderWindowToLogical(renderer_.get(), x, y, &logicalX, &logicalY);
  return {static_cast<int>(logicalX), static_cast<int>(logicalY)};
}

std::pair<int, int> fittedSize(int width, int height, int maxWidth, int maxHeight) {
  // Unchanged when there is no limit or the size already fits. Otherwise both sides are scaled by
  // the smaller ratio, truncated and kept at least 1, for example 2000×1000 within 1000×800 gives
  // factor 0.5 and 1000×500.
  if (maxWidth <= 0 || maxHeight <= 0 || (width <= maxWidth && height <= maxHeight)) return {width, height};
  double factor = std::min(static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height);
  return {std::max(1, static_cast<int>(width * factor)), std::max(1, static_cast<int>(height * factor))};
}

void SdlSurfaceWindow::present(const Canvas& canvas) {
  // The kept copy lets presentOver() patch the frame and saveSnapshot() write it.
  lastFrame_ = canvas.pixels();
  lastW_ = canvas.width(), lastH_ = canvas.height();
  resize(lastW_, lastH_);
  if (!texture_ || textureW_ != lastW_ || textureH_ != lastH_) {
    texture_.reset(
        SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, lastW_, lastH_));
    if (texture_) {
      SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeLinear);  // when shown shrunk
      SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);   // a canvas is opaque: copied, not blended
    }
    textureW_ = lastW_, textureH_ = lastH_;
  }
  // A failed creation leaves texture_ null, so the next present() tries again.
  if (!texture_) return;
  SDL_UpdateTexture(texture_.get(), nullptr, lastFrame_.data(), lastW_ * 4);
  presentTexture();
}

bool SdlSurfaceWindow::presentOver(const Rect& where, const uint32_t* pixels, ptrdiff_t stride) {
  // The rectangle must lie wholly inside the last frame. Otherwise false is returned and nothing
  // changes.
  if (!texture_ || where.w <= 0 || where.h <= 0 || where.x < 0 || where.y < 0 || where.right() > lastW_ ||
      where.bottom() > lastH_)
    return false;
  // Rows are copied at the caller's stride, counted in pixels, into lastFrame_. The texture is
  // then updated from lastFrame_ at its own pitch, so the two stay alike.
  uint32_t* first = lastFrame_.data() + static_cast<ptrdiff_t>(where.y) * lastW_ + where.x;
  for (int row = 0; row < where.h; ++row)
    std::copy_n(pixels + row * stride, where.w, first + static_cast<ptrdiff_t>(row) * lastW_);
  const SDL_Rect area{where.x, where.y, where.w, where.h};
  SDL_UpdateTexture(texture_.get(), &area, first, lastW_ * 4);
  presentTexture();
  return true;
}

void SdlSurfaceWindow::presentAgain() {
  if (texture_) presentTexture();
}

void SdlSurfaceWindow::presentTexture() {
  // Copies the whole texture each time, and the renderer's logical size scales it to the window.
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
  SDL_RenderPresent(renderer_.get());
}

bool SdlSurfaceWindow::saveSnapshot(const std::filesystem::path& file) const {
  if (lastFrame_.empty()) return false;
  // The copy gives SDL a non-const buffer.
  std::vector<uint32_t> copy = lastFrame_;
  SurfacePtr surface(
      SDL_CreateRGBSurfaceWithFormatFrom(copy.data(), lastW_, lastH_, 32, lastW_ * 4, SDL_PIXELFORMAT_ARGB8888));
  if (!surface) return false;
  // Writes to a ".part" file, then renames it over the target, so the final name never holds a
  // partly written image. This returns false on any failure.
  std::filesystem::path partial = file;
  partial += ".part";
  if (SDL_SaveBMP(surface.get(), partial.string().c_str()) != 0) return false;
  std::error_code error;
  std::filesystem::rename(partial, file, error);
  return !error;
}

std::optional<std::filesystem::path> snapshotDirectory() {
  const char* dir = std::getenv("TONLARK_SDL_SNAPSHOT");
  // An unset or empty variable turns snapshots off.
  if (!dir || !*dir) return std::nullopt;
  return std::filesystem::path(dir);
}

void takeSnapshot(const SdlSurfaceWindow& window, const std::string& name, int width, int height, const Rect& client,
                  bool iconic) {
  auto dir = snapshotDirectory();
  if (!dir) return;
  // Each name maps to one file that a later snapshot overwrites. The event is logged only after a
  // save succeeds, with the sizes the caller gave.
  std::filesystem::path file = *dir / (name + ".bmp");
  if (!window.saveSnapshot(file)) return;
  runtime::logEvent(runtime::LogRecord{{"event", "snapshot"},
                                       {"name", name},
                                       {"file", file.string()},
                                       {"width", width},
                                       {"height", height},
                                       {"client", runtime::LogList{client.x, client.y, client.w, client.h}},
                                       {"iconic", iconic}});
}

}  // namespace tl::host::sdl
