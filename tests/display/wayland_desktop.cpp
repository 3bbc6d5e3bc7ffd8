/*
 * Runs weston in a private runtime directory on a socket of its own. It runs either in a window of
 * a virtual X server, so that xdotool's input reaches it, or on the headless backend. Any failing
 * step leaves its reason in why_. screen() captures the output with weston-screenshooter, converts
 * the PNG to BMP with ImageMagick, and loads it as 0xRRGGBB pixels, and findPicture looks there
 * for an exact copy of a picture. The constructor polls screen() to know that weston is up, and
 * the destructor kills weston and removes the directory.
 */
#include "display/wayland_desktop.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>

#include "display/eventually.h"
#include "display/x11_desktop.h"

namespace tl::test {
namespace {

using namespace std::chrono_literals;

std::filesystem::path makePrivateDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tonlark-wayland-XXXXXX").string();
  // mkdtemp fills in the XXXXXX inside the string's own buffer. On failure, the empty path
  // returned tells the caller.
  if (!mkdtemp(pattern.data())) return {};
  return pattern;  // mkdtemp makes it 0700, as XDG_RUNTIME_DIR must be
}

bool runToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::filesystem::path& workingDir) {
  ChildProcess child;
  // The child writes its output to output.txt in its working directory. A timeout or a non-zero
  // status counts as a failure.
  if (!child.start(argv, env, workingDir / "output.txt", workingDir)) return false;
  auto code = child.waitForExit(10s);
  return code && *code == 0;
}

}  // namespace

WaylandDesktop::WaylandDesktop(bool withSeat) {
  // Each failing step sets why_ and returns, leaving ok() false and the later members at their
  // defaults.
  if (!findProgram("weston") || !findProgram("weston-screenshooter")) {
    why_ = "weston is not installed";
    return;
  }
  runtimeDir_ = makePrivateDir();
  if (runtimeDir_.empty()) {
    why_ = "no runtime directory for weston";
    return;
  }
  // The pid keeps the compositors of test processes running side by side on separate sockets.
  socket_ = "tonlark-test-" + std::to_string(getpid());
  std::vector<std::string> argv = {"weston", "--no-config", "--use-pixman", "--debug", "--idle-time=0",
                                   "--width=1024", "--height=768", "--socket=" + socket_};
  // weston makes its socket in this directory, which is the file the readiness poll waits for.
  std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", runtimeDir_.string()}};
  if (withSeat) {
    xServer_ = std::make_unique<VirtualDisplay>(false);
    if (!xServer_->ok()) {
      why_ = xServer_->why();
      return;
    }
    argv.push_back("--backend=x11-backend.so");
    env["DISPLAY"] = xServer_->name();
  } else {
    argv.push_back("--backend=headless-backend.so");
  }
  if (!compositor_.start(argv, env, runtimeDir_ / "weston.log")) {
    why_ = "weston does not start";
    return;
  }
  // Ready once its socket is there and its shell has drawn the desktop.
  if (!pollUntil([&] { return std::filesystem::exists(runtimeDir_ / socket_) && screen().has_value(); }, 20s))
    why_ = "weston did not come up; see " + (runtimeDir_ / "weston.log").string();
  // Weston's pointer enters its output, and as weston draws it into the screen, it waits in the
  // panel, away from the windows.
  if (ok() && xServer_) {
    X11Desktop x11(xServer_->name());
    std::optional<Window> output;
    // If the window titled "Weston" is not found, outputWindow_ stays 0 and whyNoInput says so.
    if (x11.connected() && pollUntil([&] { return (output = x11.findWindow("Weston")).has_value(); }, 5s)) {
      outputWindow_ = *output;
      x11.pointerEnters(*output, 300, 2);
    }
  }
}

WaylandDesktop::~WaylandDesktop() {
  compositor_.kill();
  std::error_code ignored;
  // Errors are ignored, so the destructor never throws.
  if (!runtimeDir_.empty()) std::filesystem::remove_all(runtimeDir_, ignored);
}

std::map<std::string, std::string> WaylandDesktop::clientEnvironment() const {
  return {{"WAYLAND_DISPLAY", socket_}, {"XDG_RUNTIME_DIR", runtimeDir_.string()}};
}

std::string WaylandDesktop::whyNoInput() const {
  // The checks run in order of dependence, so the first obstacle is the one reported.
  if (!ok()) return why_;
  if (!xServer_) return "weston's headless backend takes no input";
  if (!outputWindow_) return "weston's window was not found on its X server";
  if (!findProgram("xdotool")) return "xdotool is not installed";
  return "";
}

bool WaylandDesktop::input(const std::vector<std::string>& commands) {
  if (!whyNoInput().empty()) return false;
  std::vector<std::string> argv = {"xdotool"};
  // "WINDOW" becomes the X window id in decimal.
  for (const std::string& word : commands) argv.push_back(word == "WINDOW" ? std::to_string(outputWindow_) : word);
  return runToEnd(argv, {{"DISPLAY", xServer_->name()}}, runtimeDir_);
}

std::optional<ScreenPixels> WaylandDesktop::screen() {
  std::filesystem::path dir = runtimeDir_ / "shots";
  std::error_code ignored;
  // The directory is emptied first, so the PNG found below is this shot and not an earlier one.
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::create_directories(dir, ignored);
  if (!runToEnd({"weston-screenshooter"}, clientEnvironment(), dir)) return std::nullopt;
  std::filesystem::path png;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".png") png = entry.path();
  if (png.empty()) return std::nullopt;
  // SDL reads BMP; ImageMagick turns the PNG into one.
  std::filesystem::path bmp = dir / "screen.bmp";
  // ImageMagick writes a BMP3 file with the alpha channel turned off, for SDL_LoadBMP to read.
  if (!runToEnd({"convert", png.string(), "-alpha", "off", "BMP3:" + bmp.string()}, {}, dir)) return std::nullopt;
  SDL_Surface* loaded = SDL_LoadBMP(bmp.c_str());
  if (!loaded) return std::nullopt;
  SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!surface) return std::nullopt;
  ScreenPixels shot;
  shot.width = surface->w, shot.height = surface->h;
  for (int y = 0; y < surface->h; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
    // The alpha byte is dropped, so pixels compare directly with 0xRRGGBB pictures.
    for (int x = 0; x < surface->w; ++x) shot.pixels.push_back(row[x] & 0xFFFFFF);
  }
  SDL_FreeSurface(surface);
  return shot;
}

std::optional<std::pair<int, int>> findPicture(const ScreenPixels& screen, int width, int height,
                                               const std::vector<uint32_t>& picture) {
  // A non-positive side, or a picture whose size is not width times height, finds nothing.
  if (width <= 0 || height <= 0 || picture.size() != static_cast<size_t>(width) * height) return std::nullopt;
  auto at = [&](int x, int y) { return screen.pixels[static_cast<size_t>(y) * screen.width + x]; };
  // Every position is tried, top row first and then left to right, and the first exact match is
  // returned. A 64 x 64 block on a 1024 x 768 screen has 961 x 705 places to try.
  for (int top = 0; top + height <= screen.height; ++top)
    for (int left = 0; left + width <= screen.width; ++left) {
      bool same = true;
      for (int y = 0; y < height && same; ++y)
        for (int x = 0; x < width && same; ++x) same = at(left + x, top + y) == picture[static_cast<size_t>(y) * width + x];
      if (same) return std::pair{left, top};
    }
  return std::nullopt;
}

}  // namespace tl::test
