// A clip's display window on a real (virtual) X11 desktop: sized from outside it shows the
// picture between black bars, a double click makes it cover the screen and F11 brings it back,
// Space pauses the player; and in real time, through SDL's disk audio driver, each white picture
// reaches the screen when its click reaches the sound card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "display/desktop_session.h"
#include "display/eventually.h"
#include "display/snapshot.h"
#include "display/x11_desktop.h"
#include "player/player_ids.h"
#include "support/scenario.h"
#include "video/clip_files.h"

namespace tl::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Our frame at scale 1: a border of 4 pixels and a caption bar of 20 above the client area.
constexpr int kBorder = 4, kCaption = 20;
constexpr int kScreenW = 1024, kScreenH = 768;

bool isRed(uint32_t pixel) { return (pixel >> 16 & 0xFF) > 200 && (pixel >> 8 & 0xFF) < 60 && (pixel & 0xFF) < 60; }
bool isWhite(uint32_t pixel) { return (pixel >> 16 & 0xFF) > 200 && (pixel >> 8 & 0xFF) > 200 && (pixel & 0xFF) > 200; }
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

TEST_F(ClipWindowTest, ResizedItKeepsThePicturesProportionsFullScreenItCoversTheScreenAndSpacePauses) {
  // A red 16:9 clip, long enough for the whole visit.
  ClipSpec spec{.width = 192, .height = 108, .seconds = 30.0, .whitePictures = {}, .background = "red"};
  ASSERT_TRUE(makeClip(folder_.drive() / "red.mp4", spec));
  startPlayer(folder_.drive() / "red.mp4");
  Window window = windowTitled("red.mp4");
  auto clientPixel = [](const ScreenPixels& s, int x, int y) { return pixelAt(s, kBorder + x, kBorder + kCaption + y); };
  ASSERT_TRUE(eventually(
      [&] {
        return shows(window, 192 + 2 * kBorder, 108 + 2 * kBorder + kCaption,
                     [&](const ScreenPixels& s) { return isRed(clientPixel(s, 96, 54)); });
      },
      "the clip's window at the picture's size, showing it"));

  // Sized from outside to a client area of 600 x 200: the picture, 356 x 200, stands in the
  // middle between black bars.
  x11_->resize(window, 600 + 2 * kBorder, 200 + 2 * kBorder + kCaption);
  EXPECT_TRUE(eventually(
      [&] {
        return shows(window, 600 + 2 * kBorder, 200 + 2 * kBorder + kCaption, [&](const ScreenPixels& s) {
          return isBlack(clientPixel(s, 10, 100)) && isBlack(clientPixel(s, 590, 100)) &&
                 isRed(clientPixel(s, 130, 100)) && isRed(clientPixel(s, 300, 100)) && isRed(clientPixel(s, 470, 100));
        });
      },
      "the picture between bars in the resized window"));

  // A double click: the window covers the screen, the picture across it between bars above and below.
  x11_->click(window, kBorder + 300, kBorder + kCaption + 100);
  x11_->click(window, kBorder + 300, kBorder + kCaption + 100);
  EXPECT_TRUE(eventually(
      [&] {
        return x11_->position(window) == std::pair{0, 0} && shows(window, kScreenW, kScreenH, [](const ScreenPixels& s) {
                 return isBlack(pixelAt(s, 512, 40)) && isRed(pixelAt(s, 512, 384)) && isBlack(pixelAt(s, 512, 730));
               });
      },
      "the window full screen"));

  // F11 brings it back at its size, framed.
  x11_->focusIn(window);
  x11_->pressKey(window, "F11");
  EXPECT_TRUE(eventually(
      [&] {
        return shows(window, 600 + 2 * kBorder, 200 + 2 * kBorder + kCaption,
                     [&](const ScreenPixels& s) { return isRed(clientPixel(s, 300, 100)); });
      },
      "the window back from full screen"));

  // Space presses the player's Pause: the player, minimised behind the clip, shows Continue enabled.
  const res::DialogTemplate* play = res::findDialog("Play");
  ASSERT_NE(play, nullptr);
  auto resume = std::find_if(play->items.begin(), play->items.end(), [](const auto& i) { return i.id == IDC_CONTINUE; });
  ASSERT_NE(resume, play->items.end());
  PixelRect button = pixelsOf(*resume, unitsFor(play->fontPointSize));
  PixelRect caption{button.x + 4, button.y + 4, button.w - 8, button.h - 8};
  auto continueText = [&] {
    Json last;
    for (const Json& e : log_->events())
      if (isSnapshot(e, "Play")) last = e;
    auto shot = loadSnapshot(last);
    return shot ? countColor(*shot, caption, 0x000000) : -1;
  };
  EXPECT_EQ(continueText(), 0) << "Continue is disabled while the clip plays";
  x11_->focusIn(window);
  x11_->pressKey(window, "space");
  EXPECT_TRUE(eventually([&] { return continueText() > 10; }, "Continue enabled in the player after Space"));
  auto paused = [](const Json& e) { return e.value("event", "") == "mci-command" && e.value("command", "") == "MCI_PAUSE"; };
  auto events = log_->events();
  EXPECT_EQ(std::count_if(events.begin(), events.end(), paused), 1);
  endPlayer();
}

// The raw output of SDL's disk driver: 32-bit float stereo frames.
std::vector<float> leftChannel(const fs::path& raw) {
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> left;
  float frame[2];
  while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0]);
  return left;
}

// The frame of each click: the first loud one after a tenth of a second of quiet.
std::vector<size_t> clickFrames(const std::vector<float>& left) {
  std::vector<size_t> clicks;
  size_t quiet = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    if (std::abs(left[i]) > 0.25f) {
      if (quiet >= 4410) clicks.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return clicks;
}

// In real time the sound card lags behind the mix: through SDL's disk driver, which writes each
// period to its file as the card would start to play it, the test watches the file grow and the
// screen, on its own clock, and finds each white picture shown within 40 ms of its click being heard.
TEST_F(ClipWindowTest, InRealTimeEachFlashReachesTheScreenWithinFortyMillisecondsOfItsClick) {
  ClipSpec spec{.seconds = 3.0, .whitePictures = {13, 37, 61}};
  ASSERT_TRUE(makeClip(folder_.drive() / "clip.mp4", spec));
  const fs::path raw = folder_.root() / "card.raw";
  startPlayer(folder_.drive() / "clip.mp4",
              {{"TONLARK_AUDIO", "sdl"}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw.string()}});
  Window window = windowTitled("clip.mp4");
  ASSERT_NE(window, 0u);

  // On the test's clock: when the file reached each size, and when the picture's middle turned white.
  struct Growth {
    Clock::time_point at;
    uintmax_t bytes;
  };
  std::vector<Growth> growth;
  std::vector<Clock::time_point> flashes;
  bool white = false;
  const auto deadline = Clock::now() + 30s;
  while (flashes.size() < spec.whitePictures.size() && Clock::now() < deadline) {
    std::error_code error;
    const uintmax_t bytes = fs::file_size(raw, error);
    const auto now = Clock::now();
    if (!error) {
      if (!growth.empty() && bytes < growth.back().bytes) growth.clear();  // the device opened again
      if (growth.empty() || bytes != growth.back().bytes) growth.push_back({now, bytes});
    }
    auto screen = x11_->screenPixels(window);
    const bool nowWhite = screen && isWhite(pixelAt(*screen, kBorder + 80, kBorder + kCaption + 60));
    if (nowWhite && !white) flashes.push_back(Clock::now());
    white = nowWhite;
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(flashes.size(), spec.whitePictures.size()) << "white pictures seen on the screen";
  // The last click's period is in the file by now; let the next one come too.
  std::this_thread::sleep_for(100ms);
  const std::vector<size_t> clicks = clickFrames(leftChannel(raw));
  ASSERT_EQ(clicks.size(), flashes.size());
  ASSERT_GE(growth.size(), 2u);
  uintmax_t periodBytes = UINTMAX_MAX;
  for (size_t i = 1; i < growth.size(); ++i) periodBytes = std::min(periodBytes, growth[i].bytes - growth[i - 1].bytes);
  const size_t periodFrames = periodBytes / 8;
  ASSERT_GT(periodFrames, 0u);

  for (size_t i = 0; i < clicks.size(); ++i) {
    SCOPED_TRACE("flash " + std::to_string(i));
    // The card starts its period when the driver writes it, and plays on through it.
    const size_t periodStart = clicks[i] / periodFrames * periodFrames;
    auto written = std::find_if(growth.begin(), growth.end(),
                                [&](const Growth& g) { return g.bytes >= (periodStart + periodFrames) * 8; });
    ASSERT_NE(written, growth.end());
    const auto heard = written->at + std::chrono::microseconds((clicks[i] - periodStart) * 1000000 / 44100);
    const double offsetMs = std::chrono::duration<double, std::milli>(flashes[i] - heard).count();
    EXPECT_LE(std::abs(offsetMs), 40.0) << "the picture came " << offsetMs << " ms after its click was heard";
  }
  endPlayer();
}

}  // namespace
}  // namespace tl::test
