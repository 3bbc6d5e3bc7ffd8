// A clip's display window on a real (virtual) X11 desktop: a double click makes it cover the
// screen, the picture between black bars, and another brings it back where it stood.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>

#include "display/desktop_session.h"
#include "display/eventually.h"
#include "display/x11_desktop.h"
#include "support/scenario.h"
#include "video/clip_files.h"

namespace tl::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Our frame at scale 1: a border of 4 pixels and a caption bar of 20 above the client area.
constexpr int kBorder = 4, kCaption = 20;
constexpr int kScreenW = 1024, kScreenH = 768;

bool isRed(uint32_t pixel) { return (pixel >> 16 & 0xFF) > 200 && (pixel >> 8 & 0xFF) < 60 && (pixel & 0xFF) < 60; }
bool isBlack(uint32_t pixel) { return (pixel & 0xFFFFFF) == 0; }

uint32_t pixelAt(const ScreenPixels& screen, int x, int y) {
  if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) return 0xFF000000;
  return screen.pixels[static_cast<size_t>(y) * screen.width + x];
}

class ClipWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = std::make_unique<VirtualDisplay>(true); }
  static void TearDownTestSuite() { desktop_.reset(); }

  void SetUp() override {
    if (!desktop_->ok()) GTEST_SKIP() << "no virtual X server for the display tests: " << desktop_->why();
    if (!desktop_->hasWindowManager()) GTEST_SKIP() << "openbox is not installed";
    x11_ = std::make_unique<X11Desktop>(desktop_->name());
    ASSERT_TRUE(x11_->connected()) << "cannot connect to " << desktop_->name();
    ASSERT_TRUE(x11_->waitForWindowManager()) << "openbox did not start";
  }

  // The player on `clip`, which it queues and plays as files named on its command line.
  void startPlayer(const fs::path& clip, const std::map<std::string, std::string>& overrides = {}) {
    std::map<std::string, std::string> env = {
        {"DISPLAY", desktop_->name()},
        {"TONLARK_DISPLAY", "sdl"},
        {"TONLARK_AUDIO", "null"},
        {"TONLARK_SCALE", "1"},
        {"TONLARK_LOG", (folder_.root() / "log.jsonl").string()},
        {"TONLARK_SDL_SNAPSHOT", folder_.root().string()},
        {"TONLARK_WINDIR", folder_.windowsDir().string()},
        {"TONLARK_DRIVES", "C=" + folder_.drive('C').string() + ";Z=/"},
        {"HOME", folder_.root().string()},
        {"LSAN_OPTIONS", displayLeakOptions()},
    };
    for (const auto& [name, value] : overrides) env[name] = value;
    ASSERT_TRUE(player_.start({TONLARK_EXE, clip.string()}, env, folder_.root() / "output.txt", folder_.drive('C')));
    log_ = std::make_unique<LogWatcher>(folder_.root() / "log.jsonl");
  }

  Window windowTitled(const std::string& prefix) {
    std::optional<Window> window;
    EXPECT_TRUE(
        eventually([&] { return (window = x11_->findWindow(prefix)).has_value(); }, "a window titled " + prefix));
    return window.value_or(0);
  }

  // True once the screen shows the window at `width` x `height`, with `check` holding for its pixels.
  bool shows(Window window, int width, int height, const std::function<bool(const ScreenPixels&)>& check) {
    auto screen = x11_->screenPixels(window);
    return screen && screen->width == width && screen->height == height && check(*screen);
  }

  std::string output() {
    std::ifstream in(folder_.root() / "output.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Ends the player as a logout does and expects its clean exit.
  void endPlayer() {
    player_.signal(SIGTERM);
    auto code = player_.waitForExit(30s);
    ASSERT_TRUE(code.has_value()) << "the player did not end on SIGTERM";
    EXPECT_EQ(*code, 0) << output();
    EXPECT_EQ(output().find("Direct leak of"), std::string::npos) << output();
    EXPECT_EQ(output().find("ERROR: AddressSanitizer"), std::string::npos) << output();
  }

  static std::unique_ptr<VirtualDisplay> desktop_;
  std::unique_ptr<X11Desktop> x11_;
  Scenario folder_;
  ChildProcess player_;
  std::unique_ptr<LogWatcher> log_;
};

std::unique_ptr<VirtualDisplay> ClipWindowTest::desktop_;

TEST_F(ClipWindowTest, ADoubleClickMakesItCoverTheScreenWithThePictureBetweenBarsAndAnotherBringsItBack) {
  // A red 16:9 clip, long enough for the whole visit.
  ClipSpec spec{.width = 192, .height = 108, .seconds = 30.0, .whitePictures = {}, .background = "red"};
  ASSERT_TRUE(makeClip(folder_.drive() / "red.mp4", spec));
  startPlayer(folder_.drive() / "red.mp4");
  Window window = windowTitled("red.mp4");
  auto clientPixel = [](const ScreenPixels& s, int x, int y) { return pixelAt(s, kBorder + x, kBorder + kCaption + y); };
  auto framed = [&] {
    return shows(window, 192 + 2 * kBorder, 108 + 2 * kBorder + kCaption, [&](const ScreenPixels& s) {
      return isRed(clientPixel(s, 1, 1)) && isRed(clientPixel(s, 96, 54)) && isRed(clientPixel(s, 190, 106));
    });
  };
  ASSERT_TRUE(eventually(framed, "the clip's window at the picture's size, showing it"));
  auto [left, top] = x11_->position(window);

  // The window covers the screen, the picture across it between bars above and below.
  x11_->click(window, kBorder + 96, kBorder + kCaption + 54);
  x11_->click(window, kBorder + 96, kBorder + kCaption + 54);
  EXPECT_TRUE(eventually(
      [&] {
        return x11_->position(window) == std::pair{0, 0} && shows(window, kScreenW, kScreenH, [](const ScreenPixels& s) {
                 return isBlack(pixelAt(s, 512, 40)) && isRed(pixelAt(s, 512, 100)) && isRed(pixelAt(s, 512, 384)) &&
                        isRed(pixelAt(s, 512, 668)) && isBlack(pixelAt(s, 512, 730));
               });
      },
      "the window full screen"));
  auto size = [](const Json& e) { return e.value("event", "") == "video-size" && e.value("full_screen", false); };
  auto events = log_->events();
  auto entered = std::find_if(events.begin(), events.end(), size);
  ASSERT_NE(entered, events.end());
  EXPECT_EQ((*entered)["picture"], Json::array({0, 96, 1024, 576}));

  // Framed again, where it stood.
  x11_->click(window, 512, 384);
  x11_->click(window, 512, 384);
  EXPECT_TRUE(eventually([&] { return framed() && x11_->position(window) == std::pair{left, top}; },
                         "the window back from full screen"));
  endPlayer();
}

}  // namespace
}  // namespace tl::test
