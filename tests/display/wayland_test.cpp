// The player on a Wayland compositor (weston) with DISPLAY unset: what the compositor itself
// shows, and a compositor without a seat refused with a clear word instead of a crash.
#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>

#include "display/desktop_session.h"
#include "display/eventually.h"
#include "display/wayland_desktop.h"
#include "support/scenario.h"

namespace tl::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// The pixels of a snapshot the driver wrote, as the screen would show them.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

std::optional<Picture> loadPicture(const Json& event) {
  if (!event.contains("file")) return std::nullopt;
  SDL_Surface* loaded = SDL_LoadBMP(event["file"].get<std::string>().c_str());
  if (!loaded) return std::nullopt;
  SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!surface) return std::nullopt;
  Picture picture{surface->w, surface->h, {}};
  for (int y = 0; y < surface->h; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < surface->w; ++x) picture.pixels.push_back(row[x] & 0xFFFFFF);
  }
  SDL_FreeSurface(surface);
  return picture;
}

class WaylandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = std::make_unique<WaylandDesktop>(true); }
  static void TearDownTestSuite() { desktop_.reset(); }

  void SetUp() override {
    if (!desktop_->ok()) GTEST_SKIP() << "no Wayland compositor for the tests: " << desktop_->why();
  }

  void startPlayer(WaylandDesktop& desktop) {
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
    ASSERT_TRUE(player_.start({"env", "-u", "DISPLAY", "-u", "SDL_VIDEODRIVER", TONLARK_EXE}, env,
                              folder_.root() / "output.txt", folder_.drive('C')));
    log_ = std::make_unique<LogWatcher>(folder_.root() / "log.jsonl");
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
    auto picture = loadPicture(lastSnapshot(name));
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
