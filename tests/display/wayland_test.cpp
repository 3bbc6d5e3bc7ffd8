// The player on a Wayland compositor (weston) with DISPLAY unset: what the compositor itself
// shows of its windows, the desktop's input reaching it (files dropped from another client, keys),
// a logout's SIGTERM, and a compositor without a seat refused with a clear word instead of a crash.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <tuple>

#include "display/desktop_session.h"
#include "display/eventually.h"
#include "display/snapshot.h"
#include "display/wayland_desktop.h"
#include "display/x11_desktop.h"
#include "support/scenario.h"
#include "video/clip_files.h"

namespace tl::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

class WaylandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = std::make_unique<WaylandDesktop>(true); }
  static void TearDownTestSuite() { desktop_.reset(); }

  void SetUp() override {
    if (!desktop_->ok()) GTEST_SKIP() << "no Wayland compositor for the tests: " << desktop_->why();
  }

  void startPlayer(WaylandDesktop& desktop, const std::vector<std::string>& files = {}) {
    std::map<std::string, std::string> env = desktop.clientEnvironment();
    env.insert({{"TONLARK_DISPLAY", "sdl"},
                {"TONLARK_AUDIO", "null"},
                {"TONLARK_SCALE", "1"},
                {"TONLARK_LOG", (folder_.root() / "log.jsonl").string()},
                {"TONLARK_SDL_SNAPSHOT", folder_.root().string()},
                {"TONLARK_WINDIR", folder_.windowsDir().string()},
                {"TONLARK_DRIVES", "C=" + folder_.drive('C').string() + ";Z=/"},
                {"HOME", folder_.root().string()}});
    env["LSAN_OPTIONS"] = displayLeakOptions();
    // A session with only a Wayland compositor: no X server to fall back on.
    std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "SDL_VIDEODRIVER", TONLARK_EXE};
    argv.insert(argv.end(), files.begin(), files.end());
    ASSERT_TRUE(player_.start(argv, env, folder_.root() / "output.txt", folder_.drive('C')));
    log_ = std::make_unique<LogWatcher>(folder_.root() / "log.jsonl");
  }

  size_t countEvents(const std::function<bool(const Json&)>& match) {
    size_t count = 0;
    for (const Json& e : log_->events()) count += match(e);
    return count;
  }

  // True once the compositor's screen shows the last frame the program drew for `name`. The
  // player is stopped (SIGSTOP) while the screen is read, so that the frame it drew last is the
  // one it committed last and stays so: a window that draws again (a clip's next picture, a
  // caption turning active) cannot move on between the program's picture and the compositor's.
  // A stop that falls between a frame and its snapshot leaves them apart for good; the player
  // then runs on and is stopped again.
  bool shownWhileStopped(const std::string& name) {
    auto snapshots = [&] { return countEvents([&](const Json& e) { return isSnapshot(e, name); }); };
    for (int attempt = 0; attempt < 3; ++attempt) {
      size_t before = snapshots();
      player_.signal(SIGSTOP);
      bool shown = pollUntil([&] { return onScreen(name).has_value(); }, 10s);
      player_.signal(SIGCONT);
      if (shown) return true;
      if (!player_.running()) return false;
      pollUntil([&] { return snapshots() > before; }, 5s);
    }
    return false;
  }

  Json waitFor(const std::function<bool(const Json&)>& match, const std::string& what) {
    auto found = log_->waitFor(match);
    if (!found) ADD_FAILURE() << "the log never showed " << what << "; output: " << output();
    return found.value_or(Json::object());
  }

  Json lastSnapshot(const std::string& name) {
    Json found;
    for (const Json& e : log_->events())
      if (e.value("event", "") == "snapshot" && e.value("name", "") == name) found = e;
    return found;
  }

  // Where the compositor's screen shows the last frame the program drew for `name`, whole.
  std::optional<std::pair<int, int>> onScreen(const std::string& name) {
    auto picture = loadSnapshot(lastSnapshot(name));
    auto screen = desktop_->screen();
    if (!picture || !screen) return std::nullopt;
    return findPicture(*screen, picture->width, picture->height, picture->pixels);
  }

  // A logout's SIGTERM closes the windows and ends the program cleanly.
  void endPlayer() {
    player_.signal(SIGTERM);
    auto code = player_.waitForExit(30s);
    ASSERT_TRUE(code.has_value()) << "the player did not end";
    EXPECT_EQ(*code, 0) << output();
    // SDL's Wayland driver, libdecor's plugins (unloaded before the report, so unnamed) and fontconfig
    // keep memory at exit that no call of ours can free: a leak counts when our own code allocated it.
    std::string out = output();
    size_t report = out.find("ERROR: LeakSanitizer");
    std::string leaks = report == std::string::npos ? "" : out.substr(report);
    EXPECT_EQ(leaks.find(TONLARK_SOURCE_DIR), std::string::npos) << leaks;
    EXPECT_EQ(leaks.find(TONLARK_EXE), std::string::npos) << leaks;
    Json exit = waitFor([](const Json& e) { return e.value("event", "") == "exit"; }, "the exit event");
    EXPECT_EQ(exit.value("global_blocks", -1), 0);
  }

  std::string output() {
    std::ifstream in(folder_.root() / "output.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static std::unique_ptr<WaylandDesktop> desktop_;
  Scenario folder_;
  ChildProcess player_;
  std::unique_ptr<LogWatcher> log_;
};

std::unique_ptr<WaylandDesktop> WaylandTest::desktop_;

TEST_F(WaylandTest, ThePlayerShowsOnTheCompositorsScreen) {
  startPlayer(*desktop_);
  Json display = waitFor([](const Json& e) { return e.value("event", "") == "display"; }, "the display driver");
  EXPECT_EQ(display.value("driver", ""), "wayland");
  waitFor([](const Json& e) { return e.value("name", "") == "Play"; }, "the player drawn");
  EXPECT_TRUE(eventually([&] { return onScreen("Play").has_value(); }, "the player on the screen"));
  endPlayer();
}

// A pointer-driven drag from another Wayland client: the drag source is a client of our own
// offering text/uri-list, the pointer weston's, moved by real input on the X server below it.
// Both files queue and play in the order of the list.
TEST_F(WaylandTest, TwoFilesDraggedFromAnotherClientQueueInOrder) {
  if (!desktop_->whyNoInput().empty()) GTEST_SKIP() << desktop_->whyNoInput();
  fs::path first = folder_.writeWave("first.wav", WaveSpec{1000, 50, 11025});
  fs::path second = folder_.writeWave("second file.wav", WaveSpec{2000, 50, 22050});
  startPlayer(*desktop_);
  waitFor([](const Json& e) { return e.value("name", "") == "Play"; }, "the player drawn");
  std::optional<std::pair<int, int>> player;
  ASSERT_TRUE(eventually([&] { return (player = onScreen("Play")).has_value(); }, "the player on the screen"));
  Json playShot = lastSnapshot("Play");

  ChildProcess source;
  fs::path sourceOutput = folder_.root() / "source.txt";
  // The drag source leaves what it holds to its end: no leak report to change its exit status.
  std::map<std::string, std::string> sourceEnv = desktop_->clientEnvironment();
  sourceEnv["ASAN_OPTIONS"] = "detect_leaks=0";
  ASSERT_TRUE(source.start({WAYLAND_DRAG_SOURCE, uriListOf({first.string(), second.string()})}, sourceEnv,
                           sourceOutput));
  auto sourceSaid = [&](const std::string& word) {
    std::ifstream in(sourceOutput);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()).find(word) !=
           std::string::npos;
  };
  constexpr int kSide = 64;  // the source's window: one colour
  const std::vector<uint32_t> block(kSide * kSide, 0x2468AC);
  std::optional<std::pair<int, int>> from;
  ASSERT_TRUE(eventually(
      [&] {
        auto screen = desktop_->screen();
        return sourceSaid("ready") && screen && (from = findPicture(*screen, kSide, kSide, block)).has_value();
      },
      "the drag source on the screen"));
  // The drop lands on a point of the player that the source's window does not cover.
  const int width = playShot.value("width", 0), height = playShot.value("height", 0);
  std::optional<std::pair<int, int>> to;
  for (auto [fx, fy] : {std::pair{0.5, 0.5}, {0.25, 0.5}, {0.75, 0.5}, {0.5, 0.25}, {0.5, 0.75}}) {
    int x = player->first + static_cast<int>(width * fx), y = player->second + static_cast<int>(height * fy);
    bool covered = x >= from->first - 8 && x < from->first + kSide + 8 && y >= from->second - 8 &&
                   y < from->second + kSide + 8;
    if (!covered) {
      to = std::pair{x, y};
      break;
    }
  }
  ASSERT_TRUE(to.has_value());
  auto at = [](int x, int y) { return std::vector<std::string>{"mousemove", "--window", "WINDOW", std::to_string(x), std::to_string(y)}; };
  auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  ASSERT_TRUE(desktop_->input(then(at(from->first + kSide / 2, from->second + kSide / 2), {"mousedown", "1"})));
  // The pointer travels over the player until the player takes the offer; each move is a motion
  // event the compositor passes on.
  int step = 0;
  EXPECT_TRUE(eventually(
      [&] {
        ++step;
        desktop_->input(at(to->first + step % 2, to->second));
        return sourceSaid("accepted");
      },
      "the player to accept the offered files"));
  ASSERT_TRUE(desktop_->input(then(at(to->first, to->second), {"mouseup", "1"})));
  desktop_->input(at(300, 2));  // back to the panel, off the windows
  EXPECT_EQ(source.waitForExit(10s), std::optional<int>(0)) << "the drop was not taken: " << [&] {
    std::ifstream in(sourceOutput);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();

  waitFor([](const Json& e) { return e.value("event", "") == "wave-open" && e.value("rate", 0) == 22050; },
          "the second file");
  std::vector<int> rates;
  for (const Json& event : log_->events())
    if (event.value("event", "") == "wave-open") rates.push_back(event.value("rate", 0));
  EXPECT_EQ(rates, (std::vector<int>{11025, 22050}));
  endPlayer();
}

// Keys from the desktop's keyboard reach the player through the compositor: Alt+A presses All,
// which over an empty directory says so in a message box.
TEST_F(WaylandTest, AltAndAMnemonicPressTheButton) {
  if (!desktop_->whyNoInput().empty()) GTEST_SKIP() << desktop_->whyNoInput();
  folder_.makeDir("empty");
  folder_.writeIni("[Tonlark]\nsounddir=C:\\EMPTY\n");
  startPlayer(*desktop_);
  waitFor([](const Json& e) { return e.value("name", "") == "Play"; }, "the player drawn");
  ASSERT_TRUE(eventually([&] { return onScreen("Play").has_value(); }, "the player on the screen"));
  ASSERT_TRUE(desktop_->input({"key", "alt+a"}));
  waitFor([](const Json& e) { return isSnapshot(e, "MessageBox"); }, "the message box of All");
  EXPECT_TRUE(eventually([&] { return onScreen("MessageBox").has_value(); }, "the message box on the screen"));
  // Enter takes the box's OK, its default button.
  ASSERT_TRUE(desktop_->input({"key", "Return"}));
  waitFor(
      [](const Json& e) {
        return e.value("event", "") == "dialog" && e.value("template", "") == "MessageBox" &&
               e.value("state", "") == "end";
      },
      "the message box closed by Enter");
  endPlayer();
}

// Where `picture` has a `side` x `side` block of one colour away from its edges, and the colour.
std::optional<std::tuple<int, int, uint32_t>> plainBlock(const Snapshot& picture, int side) {
  auto at = [&](int x, int y) { return picture.pixels[static_cast<size_t>(y) * picture.width + x]; };
  for (int top = 8; top + side + 8 <= picture.height; top += 4)
    for (int left = 8; left + side + 8 <= picture.width; left += 4) {
      bool plain = true;
      for (int y = 0; y < side && plain; ++y)
        for (int x = 0; x < side && plain; ++x) plain = at(left + x, top + y) == at(left, top);
      if (plain) return std::tuple{left, top, at(left, top)};
    }
  return std::nullopt;
}

// The pointer's picture as the compositor draws it at (x, y) over a block of one colour: the
// points around it, relative to it, where the screen shows something else.
std::vector<std::pair<int, int>> pointerShape(const ScreenPixels& screen, int x, int y, uint32_t colour, int side) {
  std::vector<std::pair<int, int>> shape;
  for (int dy = 0; dy < side; ++dy)
    for (int dx = 0; dx < side; ++dx)
      if (screen.pixels[static_cast<size_t>(y + dy) * screen.width + x + dx] != colour) shape.emplace_back(dx, dy);
  return shape;
}

// The splash's class cursor is the hourglass: over the splash the compositor draws the pointer
// the player set for it, and over the player, after the splash, the arrow.
TEST_F(WaylandTest, ThePointerIsAnHourglassOverTheSplashAndAnArrowOverThePlayer) {
  if (!desktop_->whyNoInput().empty()) GTEST_SKIP() << desktop_->whyNoInput();
  constexpr int kSide = 40;  // a block the pointer's picture fits in, its hot spot in the top-left corner
  struct PlainSpot {
    int x = 0, y = 0;
    uint32_t colour = 0;
  };
  // A plain block of the window drawn as `name`, on the screen (the pointer away from it).
  auto plainSpotOf = [&](const std::string& name) -> std::optional<PlainSpot> {
    auto picture = loadSnapshot(lastSnapshot(name));
    std::optional<std::pair<int, int>> where;
    if (!picture || !(where = onScreen(name))) return std::nullopt;
    auto block = plainBlock(*picture, kSide);
    if (!block) return std::nullopt;
    auto [left, top, colour] = *block;
    return PlainSpot{where->first + left, where->second + top, colour};
  };
  auto pointTo = [&](int x, int y) {
    return desktop_->input({"mousemove", "--window", "WINDOW", std::to_string(x), std::to_string(y)});
  };
  // The pointer's shape at the spot, once the compositor draws one there.
  auto shapeAt = [&](const PlainSpot& spot) {
    std::vector<std::pair<int, int>> shape;
    pollUntil(
        [&] {
          auto screen = desktop_->screen();
          if (screen) shape = pointerShape(*screen, spot.x, spot.y, spot.colour, kSide);
          return !shape.empty();
        },
        10s);
    return shape;
  };
  startPlayer(*desktop_);
  waitFor([](const Json& e) { return isSnapshot(e, "ABOUTBOX_DLG"); }, "the splash drawn");
  // The player is stopped while the test looks (the splash's time on the sound-less clock runs
  // only while the player does), and runs only to take the pointer's motion.
  player_.signal(SIGSTOP);
  std::optional<PlainSpot> onSplash;
  ASSERT_TRUE(eventually([&] { return (onSplash = plainSpotOf("ABOUTBOX_DLG")).has_value(); }, "the splash on the screen"));
  ASSERT_TRUE(pointTo(onSplash->x, onSplash->y));
  player_.signal(SIGCONT);
  shapeAt(*onSplash);
  player_.signal(SIGSTOP);
  std::vector<std::pair<int, int>> overSplash = shapeAt(*onSplash);
  bool splashUp = countEvents([](const Json& e) {
                    return e.value("event", "") == "dialog" && e.value("template", "") == "ABOUTBOX_DLG" &&
                           e.value("state", "") == "end";
                  }) == 0;
  player_.signal(SIGCONT);
  ASSERT_TRUE(splashUp) << "the splash ended before its pointer was read";
  ASSERT_TRUE(pointTo(300, 2));  // the panel, off the windows
  waitFor([](const Json& e) { return isSnapshot(e, "Play"); }, "the player drawn");
  std::optional<PlainSpot> onPlayer;
  ASSERT_TRUE(eventually([&] { return (onPlayer = plainSpotOf("Play")).has_value(); }, "the player on the screen"));
  ASSERT_TRUE(pointTo(onPlayer->x, onPlayer->y));
  std::vector<std::pair<int, int>> overPlayer = shapeAt(*onPlayer);
  pointTo(300, 2);
  EXPECT_FALSE(overSplash.empty()) << "no pointer drawn over the splash";
  EXPECT_FALSE(overPlayer.empty()) << "no pointer drawn over the player";
  EXPECT_NE(overSplash, overPlayer) << "the same pointer over the splash as over the player";
  endPlayer();
}

// Autostart over an empty directory: All, then Play, each says so in a message box. A logout's
// SIGTERM while the first is up closes it and the one after it as a user would, and the player
// ends with its settings saved.
TEST_F(WaylandTest, ASigtermEndsThePlayerThroughAutostartsMessageBoxes) {
  folder_.makeDir("empty");
  folder_.writeIni("[Tonlark]\nsounddir=C:\\EMPTY\nautostart=1\n");
  startPlayer(*desktop_);
  waitFor([](const Json& e) { return isSnapshot(e, "MessageBox"); }, "the first message box drawn");
  player_.signal(SIGTERM);
  auto code = player_.waitForExit(30s);
  ASSERT_TRUE(code.has_value()) << "the player did not end; output: " << output();
  EXPECT_EQ(*code, 0) << output();
  auto ended = [&](const char* dialog) {
    return countEvents([&](const Json& e) {
      return e.value("event", "") == "dialog" && e.value("template", "") == dialog && e.value("state", "") == "end";
    });
  };
  EXPECT_EQ(ended("MessageBox"), 2u);
  EXPECT_EQ(ended("Play"), 1u);
  EXPECT_NE(folder_.readIni().find("autostart=1"), std::string::npos) << folder_.readIni();
}

// What the compositor shows of each kind of window, against the frame the program drew last:
// a table of the windows, each with what brings it up.
struct ShownWindow {
  const char* what;
  const char* settings;  // the player's profile, or empty
  bool clip;             // a clip named on the command line, played in a window of its own
  const char* name;      // the window's snapshot
};

void PrintTo(const ShownWindow& window, std::ostream* out) { *out << window.what; }

class WaylandScreenTest : public WaylandTest, public ::testing::WithParamInterface<ShownWindow> {};

// A clip of 8 seconds, all white: its pictures are all the same.
ClipSpec whiteClip() {
  return ClipSpec{160, 120, 8.0, {}, false, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p", "white"};
}

TEST_P(WaylandScreenTest, TheCompositorShowsTheWindowAsTheProgramDrewIt) {
  const ShownWindow& window = GetParam();
  if (*window.settings) {
    folder_.makeDir("empty");
    folder_.writeIni(window.settings);
  }
  std::vector<std::string> files;
  if (window.clip) {
    fs::path clip = folder_.drive('C') / "clip.mp4";
    ASSERT_TRUE(makeClip(clip, whiteClip()));
    files.push_back(clip.string());
  }
  startPlayer(*desktop_, files);
  // Ready when drawn; a clip's window once its pictures have turned white.
  auto ready = [&] {
    auto shot = loadSnapshot(lastSnapshot(window.name));
    if (!shot || !window.clip) return shot.has_value();
    for (int y = 0; y < shot->clientH; ++y)
      for (int x = 0; x < shot->clientW; ++x)
        if ((shot->at(x, y) & 0xF0F0F0) != 0xF0F0F0) return false;
    return shot->clientW == 160 && shot->clientH == 120;
  };
  ASSERT_TRUE(eventually(ready, std::string(window.what) + " drawn")) << output();
  EXPECT_TRUE(shownWhileStopped(window.name)) << window.what << " is not on the compositor's screen as drawn";
  endPlayer();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WaylandScreenTest,
    ::testing::Values(ShownWindow{"the splash", "", false, "ABOUTBOX_DLG"},
                      // All then Play over an empty directory: a message box over the player for each.
                      ShownWindow{"a message box", "[Tonlark]\nsounddir=C:\\EMPTY\nautostart=1\n", false, "MessageBox"},
                      ShownWindow{"a clip's window", "", true, "clip.mp4"}),
    [](const ::testing::TestParamInfo<ShownWindow>& shown) {
      return std::string(shown.param.clip ? "Clip" : *shown.param.settings ? "MessageBox" : "Splash");
    });

// weston's headless backend offers no seat. SDL 2.26's Wayland driver crashes there as it
// starts (it sets up the pointer through the seat's record, which only a seat creates); the
// player says what is missing and ends instead.
TEST(WaylandWithoutSeat, ThePlayerSaysWhatIsMissingInsteadOfCrashing) {
  WaylandDesktop headless(false);
  if (!headless.ok()) GTEST_SKIP() << headless.why();
  Scenario folder;
  std::map<std::string, std::string> env = headless.clientEnvironment();
  env.insert({{"TONLARK_DISPLAY", "sdl"}, {"TONLARK_AUDIO", "null"}, {"HOME", folder.root().string()},
              {"TONLARK_WINDIR", folder.windowsDir().string()}});
  ChildProcess player;
  ASSERT_TRUE(player.start({"env", "-u", "DISPLAY", "-u", "SDL_VIDEODRIVER", TONLARK_EXE}, env,
                           folder.root() / "output.txt", folder.drive('C')));
  auto code = player.waitForExit(30s);
  std::ifstream in(folder.root() / "output.txt");
  std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(code.has_value()) << "the player did not end: " << output;
  EXPECT_EQ(*code, 2) << "a start-up failure, not a signal (128 + n): " << output;
  EXPECT_NE(output.find("offers no seat"), std::string::npos) << output;
}

}  // namespace
}  // namespace tl::test
