// A clip's display window on a real (virtual) X11 desktop: a double click makes it cover the
// screen, the picture between black bars, and another brings it back where it stood.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "display/desktop_session.h"
#include "display/eventually.h"
#include "display/snapshot.h"
#include "display/x11_desktop.h"
#include "kernel/resources.h"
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

// A row or a column of the screen as runs of colour: "0-103 #000000, 104-295 #FF0000, ...".
std::string runsOf(const ScreenPixels& screen, int fixed, bool row) {
  std::string runs;
  const int length = row ? screen.width : screen.height;
  for (int start = 0, i = 1; i <= length; ++i) {
    auto at = [&](int k) { return row ? pixelAt(screen, k, fixed) : pixelAt(screen, fixed, k); };
    if (i < length && at(i) == at(start)) continue;
    char run[48];
    std::snprintf(run, sizeof run, "%s%d-%d #%06X", runs.empty() ? "" : ", ", start, i - 1, at(start) & 0xFFFFFF);
    runs += run;
    start = i;
  }
  return runs;
}

class ClipWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = std::make_unique<VirtualDisplay>(withWindowManager_ = true); }
  static void TearDownTestSuite() { desktop_.reset(); }

  void SetUp() override {
    if (!desktop_->ok()) GTEST_SKIP() << "no virtual X server for the display tests: " << desktop_->why();
    if (withWindowManager_ && !desktop_->hasWindowManager()) GTEST_SKIP() << "openbox is not installed";
    x11_ = std::make_unique<X11Desktop>(desktop_->name());
    ASSERT_TRUE(x11_->connected()) << "cannot connect to " << desktop_->name();
    if (withWindowManager_) {
      ASSERT_TRUE(x11_->waitForWindowManager()) << "openbox did not start";
    }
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

  // A red 16:9 clip of `seconds`, played; its window once it shows the picture at its own size.
  Window playRedClip(double seconds = 30.0) {
    ClipSpec spec{.width = 192, .height = 108, .seconds = seconds, .whitePictures = {}, .background = "red"};
    EXPECT_TRUE(makeClip(folder_.drive() / "red.mp4", spec));
    startPlayer(folder_.drive() / "red.mp4");
    // The window on the screen: SDL may make and drop a window of the title on its way.
    Window window = 0;
    EXPECT_TRUE(eventually(
        [&] {
          for (Window found : x11_->findWindows("red.mp4"))
            if (x11_->viewable(found)) return window = found, true;
          return false;
        },
        "the clip's window on the screen"));
    // The player minimises itself behind a clip's window. A window manager frames a window by
    // unmapping and mapping it again, which must not bring the player back over the clip.
    Window player = windowTitled("C:\\red.mp4");
    if (withWindowManager_) {
      EXPECT_TRUE(eventually([&] { return !x11_->viewable(player); }, "the player minimised behind the clip"));
    } else {
      EXPECT_TRUE(eventually([&] { return x11_->viewable(player); }, "the player on the screen"));
    }
    EXPECT_TRUE(eventually([&] { return showsPictureIn(window, 192, 108, {0, 0, 192, 108}); },
                           "the clip's window at the picture's size, showing it"))
        << describeScreen(window, {0, 0, 192, 108}) << "; the player's output: " << output();
    return window;
  }

  // True once the screen shows the framed window with a client area of `clientW` x `clientH`:
  // the red picture filling `picture` (x, y, width, height), black from its edges to the client's.
  bool showsPictureIn(Window window, int clientW, int clientH, std::array<int, 4> picture) {
    const auto [x, y, w, h] = picture;
    return shows(window, clientW + 2 * kBorder, clientH + 2 * kBorder + kCaption, [&](const ScreenPixels& s) {
      auto at = [&](int cx, int cy) { return pixelAt(s, kBorder + cx, kBorder + kCaption + cy); };
      const int midX = x + w / 2, midY = y + h / 2;
      const bool red = isRed(at(x, y)) && isRed(at(midX, midY)) && isRed(at(x + w - 1, y + h - 1));
      // Every column and row of each bar, up to the client's edges.
      for (int cx = 0; cx < clientW; ++cx)
        if ((cx < x || cx >= x + w) && !isBlack(at(cx, midY))) return false;
      for (int cy = 0; cy < clientH; ++cy)
        if ((cy < y || cy >= y + h) && !isBlack(at(midX, cy))) return false;
      return red;
    });
  }

  // The window's size on the screen and the row and column through the picture's middle.
  std::string describeScreen(Window window, std::array<int, 4> picture) {
    auto screen = x11_->screenPixels(window);
    if (!screen) {
      auto [x, y] = x11_->position(window);
      return "the window " + std::to_string(window) + " (\"" + x11_->title(window) + "\", " +
             (x11_->viewable(window) ? "viewable" : "not viewable") + "), at " + std::to_string(x) + "," +
             std::to_string(y) + ", is not wholly on the screen";
    }
    return "shown at " + std::to_string(screen->width) + " x " + std::to_string(screen->height) + "; the row: " +
           runsOf(*screen, kBorder + kCaption + picture[1] + picture[3] / 2, true) +
           "; the column: " + runsOf(*screen, kBorder + picture[0] + picture[2] / 2, false);
  }

  // Sized from outside (a window manager's resize, a user's script), the window shows the picture
  // at the largest size of its proportions between black bars that reach every edge of the client.
  void expectSizedFromOutside() {
    Window window = playRedClip();
    // Where the largest size fits on the screen, and on top as a press on its border puts it.
    x11_->move(window, 0, 0);
    ASSERT_TRUE(eventually([&] { return x11_->position(window) == std::pair{0, 0}; }, "the window moved"));
    x11_->activate(window);
    struct Case {
      int clientW, clientH;
      std::array<int, 4> picture;
    } cases[] = {
        {400, 108, {104, 0, 192, 108}},  // wider: bars left and right
        {192, 300, {0, 96, 192, 108}},   // taller: bars above and below
        {480, 270, {0, 0, 480, 270}},    // larger, the same proportions
        {320, 320, {0, 70, 320, 180}},   // smaller again
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.clientW) + " x " + std::to_string(c.clientH));
      x11_->resize(window, c.clientW + 2 * kBorder, c.clientH + 2 * kBorder + kCaption);
      EXPECT_TRUE(eventually([&] { return showsPictureIn(window, c.clientW, c.clientH, c.picture); },
                             "the picture between bars at the new size", 10s))
          << describeScreen(window, c.picture);
    }
    endPlayer();
  }

  // True once the screen shows the window over the whole screen, the picture across it between
  // bars above and below.
  bool showsFullScreen(Window window) {
    return x11_->position(window) == std::pair{0, 0} && shows(window, kScreenW, kScreenH, [](const ScreenPixels& s) {
             return isBlack(pixelAt(s, 512, 40)) && isRed(pixelAt(s, 512, 100)) && isRed(pixelAt(s, 512, 384)) &&
                    isRed(pixelAt(s, 512, 668)) && isBlack(pixelAt(s, 512, 730)) && isBlack(pixelAt(s, 0, 0)) &&
                    isBlack(pixelAt(s, kScreenW - 1, kScreenH - 1));
           });
  }

  // True when the player's last picture shows the button `enabled` with black text and the
  // button `disabled` with grey text only.
  bool playerShowsButtons(int enabled, int disabled) {
    const res::DialogTemplate* play = res::findDialog("Play");
    if (!play) return false;
    std::optional<Snapshot> shot;
    for (const Json& event : log_->events())
      if (isSnapshot(event, "Play")) shot = loadSnapshot(event);
    if (!shot) return false;
    Units u = unitsFor(play->fontPointSize);
    auto inside = [&](int id) {
      auto item = std::find_if(play->items.begin(), play->items.end(), [&](const auto& i) { return i.id == id; });
      PixelRect r = pixelsOf(*item, u);
      return PixelRect{r.x + 4, r.y + 4, r.w - 8, r.h - 8};
    };
    constexpr uint32_t kText = 0x000000, kGreyText = 0x808080;
    return countColor(*shot, inside(enabled), kText) > 5 && countColor(*shot, inside(disabled), kText) == 0 &&
           countColor(*shot, inside(disabled), kGreyText) > 5;
  }

  size_t countCommands(const std::string& command) {
    auto events = log_->events();
    return size_t(std::count_if(events.begin(), events.end(), [&](const Json& e) {
      return e.value("event", "") == "mci-command" && e.value("command", "") == command;
    }));
  }

  static std::unique_ptr<VirtualDisplay> desktop_;
  static bool withWindowManager_;
  std::unique_ptr<X11Desktop> x11_;
  Scenario folder_;
  ChildProcess player_;
  std::unique_ptr<LogWatcher> log_;
};

std::unique_ptr<VirtualDisplay> ClipWindowTest::desktop_;
bool ClipWindowTest::withWindowManager_ = true;

// The same on an X server without a window manager: a resize request sizes the window at once.
class BareClipWindowTest : public ClipWindowTest {
 protected:
  static void SetUpTestSuite() { desktop_ = std::make_unique<VirtualDisplay>(withWindowManager_ = false); }
};

TEST_F(ClipWindowTest, SizedFromOutsideItShowsThePictureBetweenBarsToTheClientsEdges) { expectSizedFromOutside(); }

TEST_F(BareClipWindowTest, SizedFromOutsideItShowsThePictureBetweenBarsToTheClientsEdges) { expectSizedFromOutside(); }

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

// The keyboard's own keys, which the server gives the window the window manager focused: F11 and
// f make the clip's window cover the screen, Escape and F11 bring it back where it stood; Space
// presses the player's Pause (its Continue then enabled), and again its Continue.
TEST_F(ClipWindowTest, TheKeyboardsKeysTakeTheWindowFullScreenAndBackAndSpacePausesAndContinues) {
  constexpr int kPause = 404, kContinue = 405;
  Window window = playRedClip();
  const auto [left, top] = x11_->position(window);
  auto framed = [&] {
    return x11_->position(window) == std::pair{left, top} && showsPictureIn(window, 192, 108, {0, 0, 192, 108});
  };
  x11_->activate(window);
  ASSERT_TRUE(eventually([&] { return x11_->focus() == window; }, "the clip's window to have the keyboard"));
  ASSERT_TRUE(eventually([&] { return playerShowsButtons(kPause, kContinue); }, "the player playing"));

  struct Step {
    const char* key;
    bool fullScreen;
  } steps[] = {{"F11", true}, {"Escape", false}, {"f", true}, {"F11", false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    ASSERT_EQ(x11_->focus(), window) << "the clip's window lost the keyboard";
    ASSERT_TRUE(x11_->typeKey(step.key)) << "no XTEST on the server";
    if (step.fullScreen) {
      EXPECT_TRUE(eventually([&] { return showsFullScreen(window); }, "the window full screen", 10s));
    } else {
      EXPECT_TRUE(eventually(framed, "the window framed where it stood", 10s));
    }
  }

  ASSERT_EQ(x11_->focus(), window);
  x11_->typeKey("space");
  EXPECT_TRUE(eventually([&] { return countCommands("MCI_PAUSE") == 1; }, "Space to pause the clip", 10s));
  EXPECT_TRUE(eventually([&] { return playerShowsButtons(kContinue, kPause); }, "the player's Continue enabled", 10s));
  ASSERT_TRUE(eventually([&] { return x11_->focus() == window; }, "the clip's window to keep the keyboard", 10s));
  x11_->typeKey("space");
  EXPECT_TRUE(eventually([&] { return playerShowsButtons(kPause, kContinue); }, "Space to continue the clip", 10s));
  endPlayer();
}

// What a test sees of the player in real time, read as it happens: its event log's lines as they
// are written and the size of what SDL's disk driver has played, each against the test's steady clock.
class RealTimeWatch {
 public:
  using Clock = std::chrono::steady_clock;
  struct Played {
    Clock::time_point at;
    uintmax_t bytes;
  };

  RealTimeWatch(fs::path log, fs::path sound) : logPath_(std::move(log)), soundPath_(std::move(sound)) {}
  ~RealTimeWatch() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Takes what is new in both; each log event comes with the time it was first seen.
  void poll() {
    const Clock::time_point now = Clock::now();
    std::error_code error;
    const uintmax_t bytes = fs::file_size(soundPath_, error);
    // The driver starts its file again when the device opens again: only the last opening counts.
    if (!error && (played_.empty() || bytes != played_.back().bytes)) {
      if (!played_.empty() && bytes < played_.back().bytes) played_.clear(), ++reopened_;
      played_.push_back({now, bytes});
    }
    if (fd_ < 0) fd_ = ::open(logPath_.c_str(), O_RDONLY | O_CLOEXEC);
    char chunk[65536];
    ssize_t got = 0;
    while (fd_ >= 0 && (got = ::read(fd_, chunk, sizeof chunk)) > 0) pending_.append(chunk, size_t(got));
    for (size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1))
      events_.push_back({now, Json::parse(pending_.substr(0, end), nullptr, false)});
  }

  const std::vector<std::pair<Clock::time_point, Json>>& events() const { return events_; }
  const std::vector<Played>& played() const { return played_; }
  int reopened() const { return reopened_; }

 private:
  fs::path logPath_, soundPath_;
  int fd_ = -1;
  std::string pending_;
  std::vector<std::pair<Clock::time_point, Json>> events_;
  std::vector<Played> played_;
  int reopened_ = 0;
};

// In real time through SDL's disk driver, which plays (writes) one buffer at a time at the rate
// of sound: a clip that turns from black and silent to white and sounding at one second shows
// its first white picture when the device plays its first sound, not when the sound is mixed (a
// buffer and the mixer's lead earlier). The times of both are taken on the test's clock: the
// picture's from the event log (the player's clock, set against the test's by the earliest each
// event could have been seen), the sound's from the growth of the driver's file.
TEST_F(BareClipWindowTest, InRealTimeThePictureChangesWhenTheSoundIsHeard) {
  const fs::path clip = folder_.drive() / "turn.mp4", played = folder_.root() / "played.raw";
  std::vector<int> white(25);
  for (int i = 0; i < 25; ++i) white[size_t(i)] = 25 + i;  // from 1.0 s: each picture with its click
  ClipSpec spec{.width = 64, .height = 36, .seconds = 2.0, .whitePictures = white};
  ASSERT_TRUE(makeClip(clip, spec));
  const std::vector<int64_t> whiteAt = whitePictureTimesMs(clip);
  ASSERT_FALSE(whiteAt.empty());
  startPlayer(clip, {{"TONLARK_AUDIO", "sdl"},
                     {"SDL_AUDIODRIVER", "disk"},
                     {"SDL_DISKAUDIOFILE", played.string()},
                     {"TONLARK_SDL_SNAPSHOT", ""}});
  RealTimeWatch watch(folder_.root() / "log.jsonl", played);
  auto closed = [&] {
    return std::any_of(watch.events().begin(), watch.events().end(), [](const auto& seen) {
      return seen.second.value("event", "") == "video-window" && seen.second.value("state", "") == "closed";
    });
  };
  // Polled each millisecond, so that each time seen is within about one of the time it happened.
  for (const auto end = RealTimeWatch::Clock::now() + 60s; !closed(); std::this_thread::sleep_for(1ms)) {
    ASSERT_LT(RealTimeWatch::Clock::now(), end) << "the clip did not end; " << output();
    watch.poll();
  }

  // The player's clock against the test's: an event is seen no earlier than it was logged.
  std::optional<RealTimeWatch::Clock::duration> offset;
  std::optional<int64_t> shownMs;
  for (const auto& [seen, event] : watch.events()) {
    if (event.value("event", "") != "video-frame") continue;
    const auto logged = std::chrono::milliseconds(event["time_ms"].get<int64_t>());
    if (!offset || seen.time_since_epoch() - logged < *offset) offset = seen.time_since_epoch() - logged;
    if (!shownMs && event["pts_ms"].get<int64_t>() >= whiteAt.front() - 1) shownMs = event["time_ms"].get<int64_t>();
  }
  ASSERT_TRUE(offset && shownMs) << "no white picture was shown";
  const double shownAt = std::chrono::duration<double, std::milli>(*offset).count() + double(*shownMs);

  // The first loud sample the device played, and when it played it: its buffer went to the file
  // as the file grew past it, and the device plays a buffer's frames from then on at 44.1 kHz.
  std::ifstream in(played, std::ios::binary);
  std::string raw(std::istreambuf_iterator<char>(in), {});
  constexpr size_t kFrameBytes = 2 * sizeof(float);
  size_t loud = raw.size();
  for (size_t at = 0; at + kFrameBytes <= raw.size(); at += kFrameBytes) {
    float left = 0;
    std::memcpy(&left, raw.data() + at, sizeof left);
    if (std::fabs(left) > 0.3f) {
      loud = at;
      break;
    }
  }
  ASSERT_LT(loud, raw.size()) << "no sound was played";
  const auto& growth = watch.played();
  auto written = std::find_if(growth.begin(), growth.end(), [&](const auto& p) { return p.bytes > loud; });
  ASSERT_NE(written, growth.end());
  const uintmax_t bufferStart = written == growth.begin() ? 0 : std::prev(written)->bytes;
  const double heardAt =
      std::chrono::duration<double, std::milli>(written->at.time_since_epoch()).count() +
      double(loud - std::min<uintmax_t>(loud, std::max(bufferStart, written->bytes - 1024 * kFrameBytes))) /
          kFrameBytes * 1000.0 / 44100.0;
  RecordProperty("shown_after_heard_ms", std::to_string(std::lround(shownAt - heardAt)));
  // A picture waits up to a tick (10 ms) for its turn; the mixer's lead that is not accounted
  // for would be about 50 ms.
  EXPECT_NEAR(shownAt, heardAt, 25.0) << "the white picture was shown " << shownAt - heardAt
                                      << " ms after its sound was heard; the sound at byte " << loud
                                      << " of the device's file, opened again " << watch.reopened()
                                      << " times, its buffer written " << written->bytes - bufferStart
                                      << " bytes at once";
  endPlayer();
}

}  // namespace
}  // namespace tl::test
