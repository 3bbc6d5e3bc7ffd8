// The player on a real (virtual) X11 desktop with the sdl display: what its windows show, pixel
// by pixel against the templates, and what the desktop does to them (drops, close, iconify).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "display/desktop_session.h"
#include "display/eventually.h"
#include "display/forgetful_window_manager.h"
#include "display/snapshot.h"
#include "display/x11_desktop.h"
#include "kernel/resources.h"
#include "support/scenario.h"
#include "video/clip_files.h"

namespace tl::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr uint32_t kFace = 0xC0C0C0, kShadow = 0x808080, kWhite = 0xFFFFFF, kBlack = 0x000000;

std::string hex(uint32_t color) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", color);
  return text;
}

class DisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = std::make_unique<VirtualDisplay>(true); }
  static void TearDownTestSuite() { desktop_.reset(); }

  void SetUp() override {
    if (!desktop_->ok()) GTEST_SKIP() << "no virtual X server for the display tests: " << desktop_->why();
    x11_ = std::make_unique<X11Desktop>(desktop_->name());
    ASSERT_TRUE(x11_->connected()) << "cannot connect to " << desktop_->name();
  }

  // Starts the player with the sdl display; the event log and snapshots go to the test folder.
  // `overrides` replace or add variables of its environment.
  void startPlayer(const std::map<std::string, std::string>& overrides = {}) {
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
    };
    // Under the leak checker: what libdbus (opened by SDL) holds until the process ends is not
    // ours to free, and the blocks it keeps are only reachable from it. A leak report then does
    // not fail the exit code; closePlayer() fails on any direct leak left in the report.
    env["LSAN_OPTIONS"] = displayLeakOptions();
    env.erase("SOUND");
    for (const auto& [name, value] : overrides) env[name] = value;
    // The session's window manager is up before the program starts, as on a desktop in use.
    if (desktop_->hasWindowManager()) {
      ASSERT_TRUE(x11_->waitForWindowManager()) << "openbox did not start";
    }
    ASSERT_TRUE(player_.start({TONLARK_EXE}, env, folder_.root() / "output.txt", folder_.drive('C')));
    log_ = std::make_unique<LogWatcher>(folder_.root() / "log.jsonl");
  }

  // The first event of the log that matches, waiting for it up to `limit`; an empty object
  // (and a failure naming `what`, with the program's output and log) when none comes.
  Json waitFor(const std::function<bool(const Json&)>& match, const std::string& what,
               std::chrono::milliseconds limit = kPatience) {
    Json found;
    auto waited = eventually(
        [&] {
          for (Json& e : log_->events())
            if (match(e)) return found = std::move(e), true;
          return false;
        },
        "the log to show " + what, limit);
    if (!waited) ADD_FAILURE() << waited.message() << "; program output: " << output() << "\nlog:\n" << logText();
    return found.is_null() ? Json::object() : found;
  }

  std::string logText() {
    std::string events;
    for (const Json& e : log_->events()) events += e.dump().substr(0, 160) + "\n";
    return events;
  }

  size_t countEvents(const std::function<bool(const Json&)>& match) {
    auto events = log_->events();
    return static_cast<size_t>(std::count_if(events.begin(), events.end(), match));
  }

  Json waitForSnapshot(const std::string& name) {
    return waitFor([&](const Json& e) { return isSnapshot(e, name); }, "a snapshot of " + name);
  }

  // The last snapshot of `name` logged so far.
  Json lastSnapshot(const std::string& name) {
    Json found;
    for (const Json& event : log_->events())
      if (isSnapshot(event, name)) found = event;
    return found;
  }

  Window windowTitled(const std::string& prefix) {
    std::optional<Window> window;
    EXPECT_TRUE(
        eventually([&] { return (window = x11_->findWindow(prefix)).has_value(); }, "a window titled " + prefix));
    return window.value_or(0);
  }

  // True when the screen shows, where `window` stands, exactly the last frame the program
  // drew for it (its snapshot `name`): what a user sees is the program's picture.
  bool screenShows(Window window, const std::string& name) {
    auto screen = x11_->screenPixels(window);
    auto frame = loadSnapshot(lastSnapshot(name));
    return screen && frame && screen->width == frame->width && screen->height == frame->height &&
           screen->pixels == frame->pixels;
  }

  // The player's snapshots of `name` that show a given state, or the latest one, as loaded.
  std::optional<Snapshot> latest(const std::string& name) { return loadSnapshot(lastSnapshot(name)); }

  // Closes the player as the window manager's close button would and expects a clean exit.
  // `window` when its title is not the program's (a file is playing).
  void closePlayer(Window window = 0) {
    x11_->requestClose(window ? window : windowTitled("Tonlark"));
    auto code = player_.waitForExit(30s);
    ASSERT_TRUE(code.has_value()) << "the player did not end after the close request";
    EXPECT_EQ(*code, 0) << output();
    EXPECT_EQ(output().find("Direct leak of"), std::string::npos) << output();
    EXPECT_EQ(output().find("ERROR: AddressSanitizer"), std::string::npos) << output();
    Json exit = waitFor([](const Json& e) { return e.value("event", "") == "exit"; }, "the exit event");
    EXPECT_EQ(exit.value("global_blocks", -1), 0);
    EXPECT_EQ(exit.value("files", -1), 0);
  }

  // Closes the message boxes on the screen, as a window manager's close button does, until
  // `count` of them have ended.
  void closeMessageBoxes(size_t count) {
    auto ended = [](const Json& e) {
      return e.value("event", "") == "dialog" && e.value("template", "") == "MessageBox" &&
             e.value("state", "") == "end";
    };
    ASSERT_TRUE(eventually(
        [&] {
          for (Window window : x11_->findWindows("Error")) x11_->requestClose(window);
          return countEvents(ended) >= count;
        },
        std::to_string(count) + " message boxes to close"));
  }

  // The splash, then the player: the screen shows each as the program drew it, within a time a
  // user would not notice as a blank window.
  void expectSplashAndPlayerOnTheScreen() {
    startPlayer();
    Window splash = windowTitled("About");
    // The splash lasts three seconds: its picture is on the screen well within them.
    EXPECT_TRUE(eventually([&] { return screenShows(splash, "ABOUTBOX_DLG"); }, "the splash on the screen", 2s));
    Window player = windowTitled("Tonlark");
    EXPECT_TRUE(eventually([&] { return screenShows(player, "Play"); }, "the player on the screen", 5s));
    auto screen = x11_->screenPixels(player);
    ASSERT_TRUE(screen.has_value());
    EXPECT_GT(std::count(screen->pixels.begin(), screen->pixels.end(), kFace), screen->width * screen->height / 4)
        << "the dialog face fills much of the player";
    closePlayer(player);
  }

  // All over an empty directory finds no files: the screen shows the message box as the
  // program drew it, over the player.
  void expectMessageBoxOnTheScreen() {
    folder_.makeDir("empty");
    folder_.writeIni("[Tonlark]\nsounddir=C:\\EMPTY\n");
    startPlayer();
    Window player = windowTitled("Tonlark");
    ASSERT_TRUE(eventually([&] { return screenShows(player, "Play"); }, "the player on the screen"));
    x11_->pressKey(player, "a", Mod1Mask);
    waitForSnapshot("MessageBox");
    Window box = windowTitled("Error");
    EXPECT_TRUE(eventually([&] { return screenShows(box, "MessageBox"); }, "the message box on the screen", 5s));
    auto [boxX, boxY] = x11_->position(box);
    auto [playerX, playerY] = x11_->position(player);
    Json boxShot = lastSnapshot("MessageBox"), playShot = lastSnapshot("Play");
    EXPECT_NEAR(boxX + boxShot.value("width", 0) / 2, playerX + playShot.value("width", 0) / 2, 1)
        << "centred on the player";
    EXPECT_NEAR(boxY + boxShot.value("height", 0) / 2, playerY + playShot.value("height", 0) / 2, 1);
    closeMessageBoxes(1);
    closePlayer(player);
  }

  std::string output() {
    std::ifstream in(folder_.root() / "output.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static std::unique_ptr<VirtualDisplay> desktop_;
  std::unique_ptr<X11Desktop> x11_;
  Scenario folder_;
  ChildProcess player_;
  std::unique_ptr<LogWatcher> log_;
};

std::unique_ptr<VirtualDisplay> DisplayTest::desktop_;

// The same on an X server without a window manager: nobody reparents, decorates or focuses
// the program's windows.
class BareDisplayTest : public DisplayTest {
 protected:
  static void SetUpTestSuite() { desktop_ = std::make_unique<VirtualDisplay>(false); }
};

// A laptop's screen, 1280 x 800, with a window manager.
class SmallScreenDisplayTest : public DisplayTest {
 protected:
  static void SetUpTestSuite() { desktop_ = std::make_unique<VirtualDisplay>(true, "1280x800"); }

  // Where the window stands on the screen and how large it is there.
  PixelRect onScreen(Window window) {
    auto screen = x11_->screenPixels(window);
    if (!screen) return PixelRect{-1, -1, 0, 0};
    return PixelRect{screen->x, screen->y, screen->width, screen->height};
  }
};

TEST_F(DisplayTest, TheSplashAndThePlayerShowTheirPicturesOnTheScreen) { expectSplashAndPlayerOnTheScreen(); }

// The desktop asks the program to end (a logout's SIGTERM) while the splash is up: the splash
// closes, and so does the player after it, with its settings saved, as if closed by hand.
TEST_F(DisplayTest, ATerminationRequestDuringTheSplashEndsTheProgram) {
  startPlayer();
  windowTitled("About");
  player_.signal(SIGTERM);
  auto code = player_.waitForExit(30s);
  ASSERT_TRUE(code.has_value()) << "the player is still running; log:\n" << logText();
  EXPECT_EQ(*code, 0) << output();
  EXPECT_EQ(countEvents([](const Json& e) {
              return e.value("event", "") == "dialog" && e.value("template", "") == "Play" &&
                     e.value("state", "") == "end";
            }),
            1u)
      << logText();
  EXPECT_TRUE(std::filesystem::exists(folder_.windowsDir() / "tonlark.ini")) << "the player's settings are saved";
}

// A window manager that loses a request to map (one still starting up when the program starts
// with the session) delays the program's windows; it neither hangs the program nor hides them.
TEST_F(BareDisplayTest, TheSplashAndThePlayerShowUnderAWindowManagerThatLosesARequestToMap) {
  ForgetfulWindowManager manager(desktop_->name());
  ASSERT_TRUE(manager.running());
  expectSplashAndPlayerOnTheScreen();
  EXPECT_GE(manager.lostRequests(), 2) << "the splash and the player each asked once in vain";
}

TEST_F(BareDisplayTest, TheSplashAndThePlayerShowTheirPicturesOnTheScreen) { expectSplashAndPlayerOnTheScreen(); }

TEST_F(DisplayTest, AMessageBoxShowsItsPictureOnTheScreen) { expectMessageBoxOnTheScreen(); }

TEST_F(BareDisplayTest, AMessageBoxShowsItsPictureOnTheScreen) { expectMessageBoxOnTheScreen(); }

TEST_F(DisplayTest, TheAboutBoxStandsOverThePlayerAtItsTemplatePosition) {
  if (!desktop_->hasWindowManager() || !x11_->waitForWindowManager()) GTEST_SKIP() << "openbox is not installed";
  startPlayer();
  Window player = windowTitled("Tonlark");
  ASSERT_TRUE(eventually([&] { return screenShows(player, "Play"); }, "the player on the screen"));
  auto aboutEvents = [](const char* state) {
    return [state](const Json& e) {
      return e.value("event", "") == "dialog" && e.value("template", "") == "ABOUTBOX_DLG" &&
             e.value("state", "") == state;
    };
  };
  // About... from the system menu: Alt+Space, Up wraps round to it, Enter.
  x11_->pressKey(player, "space", Mod1Mask);
  x11_->pressKey(player, "Up");
  x11_->pressKey(player, "Return");
  ASSERT_TRUE(eventually([&] { return countEvents(aboutEvents("open")) == 2; }, "the about box to open"));
  Window about = windowTitled("About");
  EXPECT_TRUE(eventually([&] { return screenShows(about, "ABOUTBOX_DLG"); }, "the about box on the screen", 5s));
  // Its client area stands at the template's position from the player's client area.
  Json playShot = lastSnapshot("Play"), aboutShot = lastSnapshot("ABOUTBOX_DLG");
  auto [playerX, playerY] = x11_->position(player);
  auto [aboutX, aboutY] = x11_->position(about);
  const res::DialogTemplate* aboutTemplate = res::findDialog("ABOUTBOX_DLG");
  Units helv = unitsFor(aboutTemplate->fontPointSize);
  EXPECT_EQ(aboutX + aboutShot["client"][0].get<int>() - (playerX + playShot["client"][0].get<int>()),
            aboutTemplate->x * helv.x / 4);
  EXPECT_EQ(aboutY + aboutShot["client"][1].get<int>() - (playerY + playShot["client"][1].get<int>()),
            aboutTemplate->y * helv.y / 8);
  x11_->pressKey(about, "Escape");
  ASSERT_TRUE(eventually([&] { return countEvents(aboutEvents("end")) == 2; }, "Escape to close the about box"));
  closePlayer(player);
}

TEST_F(DisplayTest, SplashPaintsTheAboutBitmapAndThePlayerStandsAtItsTemplate) {
  startPlayer();
  Json playShot = waitForSnapshot("Play");
  ASSERT_FALSE(playShot.empty());

  // The splash: the about bitmap at (35, 43) of the client area, at its own size.
  const res::Bitmap* bitmap = res::findBitmap("ABOUTBOX_BMP");
  ASSERT_NE(bitmap, nullptr);
  auto about = loadSnapshot(lastSnapshot("ABOUTBOX_DLG"));
  ASSERT_TRUE(about.has_value());
  int mismatches = 0;
  for (int y = 0; y < bitmap->height; y += 5)
    for (int x = 0; x < bitmap->width; x += 5) {
      uint32_t expected = bitmap->palette[bitmap->indices[static_cast<size_t>(y) * bitmap->width + x]] & 0xFFFFFF;
      mismatches += about->at(35 + x, 43 + y) != expected;
    }
  EXPECT_EQ(mismatches, 0) << "pixels of the about box that differ from its bitmap";
  const res::DialogTemplate* aboutTemplate = res::findDialog("ABOUTBOX_DLG");
  Units helv = unitsFor(aboutTemplate->fontPointSize);
  PixelRect aboutRect = pixelsOf(
      res::DialogItem{0, "", "", 0, aboutTemplate->x, aboutTemplate->y, aboutTemplate->cx, aboutTemplate->cy}, helv);
  EXPECT_EQ(about->clientW, aboutRect.w);
  EXPECT_EQ(about->clientH, aboutRect.h);
  // The splash hides OK: its place shows the plain face.
  PixelRect ok = pixelsOf(aboutTemplate->items[1], helv);
  EXPECT_EQ(countColor(*about, ok, kBlack), 0) << "the OK button is drawn during the splash";

  // The player: its client area has the template's size for 10-point System.
  const res::DialogTemplate* play = res::findDialog("Play");
  ASSERT_NE(play, nullptr);
  Units u = unitsFor(play->fontPointSize);
  ASSERT_GT(u.x, 0);
  auto shot = loadSnapshot(lastSnapshot("Play"));
  ASSERT_TRUE(shot.has_value());
  PixelRect playRect = pixelsOf(res::DialogItem{0, "", "", 0, play->x, play->y, play->cx, play->cy}, u);
  EXPECT_EQ(shot->clientW, playRect.w);
  EXPECT_EQ(shot->clientH, playRect.h);
  EXPECT_EQ(shot->at(1, 1), kFace) << "the dialog face";

  for (const res::DialogItem& item : play->items) {
    PixelRect r = pixelsOf(item, u);
    SCOPED_TRACE("control " + std::to_string(item.id) + " " + item.className + " \"" + item.text + "\"");
    // Stop, Pause, Continue and Clear are disabled while nothing plays.
    bool disabled = item.id == 406 || item.id == 404 || item.id == 405 || item.id == 451;
    if (item.className == "BorShade") {
      // Recessed: shadow on the upper and left edges, light on the lower and right.
      EXPECT_EQ(shot->at(r.x, r.y + r.h / 2), kShadow) << hex(shot->at(r.x, r.y + r.h / 2));
      EXPECT_EQ(shot->at(r.x + r.w / 2, r.y), kShadow);
      EXPECT_EQ(shot->at(r.x + r.w - 1, r.y + r.h / 2), kWhite);
      EXPECT_EQ(shot->at(r.x + r.w / 2, r.y + r.h - 1), kWhite);
    } else if (item.className == "ListBox") {
      EXPECT_EQ(shot->at(r.x + 4, r.y + r.h - 5), kWhite) << "the list's inside";
      EXPECT_EQ(shot->at(r.x, r.y + r.h / 2), kShadow) << "its sunken border";
      uint32_t bar = shot->at(r.x + r.w - 6, r.y + r.h / 2);
      EXPECT_TRUE(bar == kFace || bar == kWhite) << "the scroll bar's track " << hex(bar);
      EXPECT_EQ(shot->at(r.x + r.w - 6, r.y + 6), kFace) << "the scroll bar's up arrow button";
    } else if (item.className == "Edit") {
      EXPECT_EQ(shot->at(r.x + r.w - 5, r.y + r.h / 2), kWhite) << "the field's inside";
    } else if (item.id == 431 || item.id == 442) {
      EXPECT_EQ(countColor(*shot, r, kFace), r.w * r.h) << "a hidden control is drawn";
    } else if ((item.className == "Button" && (item.style & 0x0F) <= 1) || item.className == "BorBtn") {
      PixelRect inside{r.x + 4, r.y + 4, r.w - 8, r.h - 8};
      EXPECT_EQ(shot->at(r.x, r.y + r.h / 2), kBlack) << "the button's outline";
      if (disabled) {
        EXPECT_EQ(countColor(*shot, inside, kBlack), 0) << "black text on a disabled button";
        EXPECT_GT(countColor(*shot, inside, kShadow), 5) << "no grey text on a disabled button";
      } else {
        EXPECT_GT(countColor(*shot, inside, kBlack), 5) << "no text on an enabled button";
      }
      if (item.style & 1) {
        EXPECT_EQ(shot->at(r.x + 1, r.y + r.h / 2), kBlack) << "the default button's heavier border";
      }
    }
  }
  // The Wave radio is checked (a black diamond at the centre of its mark), Music is not.
  for (const auto& [id, checked] : {std::pair{429, true}, std::pair{430, false}}) {
    auto item = std::find_if(play->items.begin(), play->items.end(), [id = id](const auto& i) { return i.id == id; });
    PixelRect r = pixelsOf(*item, u);
    int side = std::min(r.h, 12);
    uint32_t centre = shot->at(r.x + side / 2, r.y + (r.h - side) / 2 + side / 2);
    EXPECT_EQ(centre == kBlack, checked) << "radio " << id << " centre " << hex(centre);
  }
  closePlayer();
}

TEST_F(DisplayTest, FilesDroppedFromTheDesktopQueueAndPlayInTheOrderDropped) {
  fs::path first = folder_.writeWave("first.wav", WaveSpec{1000, 50, 11025});
  fs::path second = folder_.writeWave("second file.wav", WaveSpec{2000, 50, 22050});
  startPlayer();
  waitForSnapshot("Play");
  std::string why;
  ASSERT_TRUE(x11_->dropFiles(windowTitled("Tonlark"), {first.string(), second.string()}, why)) << why;
  waitFor([](const Json& e) { return e.value("event", "") == "wave-close"; }, "the first file's end");
  auto secondOpen =
      waitFor([](const Json& e) { return e.value("event", "") == "wave-open" && e.value("rate", 0) == 22050; },
              "the second file");
  std::vector<int> rates;
  for (const Json& event : log_->events())
    if (event.value("event", "") == "wave-open") rates.push_back(event.value("rate", 0));
  ASSERT_GE(rates.size(), 2u);
  EXPECT_EQ(rates[0], 11025);
  EXPECT_EQ(rates[1], 22050);
  closePlayer();
}

// A clip dropped on the player: its window shows each new picture drawn over its last frame
// under its caption, and the screen shows exactly the frame the program drew.
TEST_F(DisplayTest, AClipsPicturesReachTheScreenUnderItsCaption) {
  ClipSpec spec{.width = 160, .height = 120, .seconds = 4.0, .whitePictures = {}};
  for (int picture = 25; picture < 100; ++picture) spec.whitePictures.push_back(picture);  // white after 1 s
  const fs::path clip = folder_.drive('C') / "clip.mp4";
  ASSERT_TRUE(makeClip(clip, spec));
  startPlayer();
  waitForSnapshot("Play");
  std::string why;
  ASSERT_TRUE(x11_->dropFiles(windowTitled("Tonlark"), {clip.string()}, why)) << why;
  Window video = windowTitled("clip.mp4");
  auto white = [&](const Snapshot& shot) {
    const PixelRect client{0, 0, spec.width, spec.height};
    int bright = 0;
    for (int y = 0; y < client.h; ++y)
      for (int x = 0; x < client.w; ++x) bright += (shot.at(x, y) & 0xF0F0F0) == 0xF0F0F0;
    return shot.clientW == spec.width && shot.clientH == spec.height && bright == client.w * client.h;
  };
  EXPECT_TRUE(eventually(
      [&] {
        auto shot = latest("clip.mp4");
        return shot && white(*shot) && screenShows(video, "clip.mp4");
      },
      "the white pictures on the screen", 10s));
  auto shot = latest("clip.mp4");
  ASSERT_TRUE(shot);
  EXPECT_GT(shot->clientY, 0);
  EXPECT_NE(shot->at(spec.width / 2, -shot->clientY / 2) & 0xF0F0F0, 0xF0F0F0u) << "the caption stays";
  waitFor([](const Json& e) { return e.value("event", "") == "video-window" && e.value("state", "") == "closed"; },
          "the clip's end");
  closePlayer();
}

TEST_F(DisplayTest, TheQueueScrollsWithItsScrollBar) {
  if (!desktop_->hasWindowManager() || !x11_->waitForWindowManager()) GTEST_SKIP() << "openbox is not installed";
  std::vector<std::string> paths;
  for (int i = 0; i < 10; ++i)
    paths.push_back(folder_.writeWave("song" + std::to_string(i) + ".wav", WaveSpec{1000, 20000, 8000}).string());
  startPlayer();
  Json first = waitForSnapshot("Play");
  Window window = windowTitled("Tonlark");
  std::string why;
  ASSERT_TRUE(x11_->dropFiles(window, paths, why)) << why;
  waitFor([](const Json& e) { return e.value("event", "") == "wave-open"; }, "the first file playing");
  const res::DialogTemplate* play = res::findDialog("Play");
  Units u = unitsFor(play->fontPointSize);
  auto queue = std::find_if(play->items.begin(), play->items.end(), [](const auto& i) { return i.id == 428; });
  PixelRect r = pixelsOf(*queue, u);
  PixelRect firstRow{r.x + 4, r.y + 2, r.w - 30, u.y - 2};
  auto rowPixels = [&](const Snapshot& shot) {
    std::vector<uint32_t> row;
    for (int y = firstRow.y; y < firstRow.y + firstRow.h; ++y)
      for (int x = firstRow.x; x < firstRow.x + firstRow.w; ++x) row.push_back(shot.at(x, y));
    return row;
  };
  // Nine files wait in a list of six rows: the scroll bar's down arrow shows the next one.
  // The picture before the click is the first one drawn after the first file began.
  Json settled;
  EXPECT_TRUE(eventually(
      [&] {
        bool playing = false;
        for (const Json& e : log_->events()) {
          if (e.value("event", "") == "wave-open") playing = true;
          if (playing && isSnapshot(e, "Play")) settled = e;
        }
        return !settled.empty();
      },
      "a picture of the player drawn after the first file began"));
  auto before = loadSnapshot(settled);
  ASSERT_TRUE(before.has_value());
  int clientX = first["client"][0], clientY = first["client"][1];
  x11_->click(window, clientX + r.x + r.w - 10, clientY + r.y + r.h - 10);
  EXPECT_TRUE(eventually(
      [&] {
        auto shot = latest("Play");
        return shot && rowPixels(*shot) != rowPixels(*before);
      },
      "the down arrow to scroll the queue"));
  // The wheel scrolls it further.
  auto afterArrow = loadSnapshot(lastSnapshot("Play"));
  ASSERT_TRUE(afterArrow.has_value());
  x11_->wheel(window, clientX + r.x + r.w / 2, clientY + r.y + r.h / 2, true);
  EXPECT_TRUE(eventually(
      [&] {
        auto shot = latest("Play");
        return shot && rowPixels(*shot) != rowPixels(*afterArrow);
      },
      "the wheel to scroll the queue"));
  closePlayer(window);
}

TEST_F(DisplayTest, TypedTextSelectionAndTheClipboardWorkInTheNameField) {
  if (!desktop_->hasWindowManager() || !x11_->waitForWindowManager()) GTEST_SKIP() << "openbox is not installed";
  startPlayer();
  waitForSnapshot("Play");
  Window window = windowTitled("Tonlark");
  // The name field has the focus with "*.wav" selected: typing replaces it.
  for (const char* key : {"s", "o", "n", "g"}) x11_->pressKey(window, key);
  // Select it all, copy, paste it after itself, select and copy again.
  x11_->pressKey(window, "Home");
  x11_->pressKey(window, "End", ShiftMask);
  x11_->pressKey(window, "c", ControlMask);
  x11_->pressKey(window, "End");
  x11_->pressKey(window, "v", ControlMask);
  x11_->pressKey(window, "Home");
  x11_->pressKey(window, "End", ShiftMask);
  x11_->pressKey(window, "c", ControlMask);
  std::optional<std::string> text;
  EXPECT_TRUE(eventually([&] { return (text = x11_->clipboardText()) == "songsong"; }, "\"songsong\" on the clipboard"))
      << "last seen: " << text.value_or("(no clipboard)") << "; " << output();
  closePlayer();
}

TEST_F(DisplayTest, MessageBoxesAreModalWindowsWithTheirIconAndButton) {
  // Autostart over an empty directory: All finds no files, then Play has nothing to play.
  fs::path empty = folder_.makeDir("empty");
  folder_.writeIni("[Tonlark]\nsounddir=C:\\EMPTY\nautostart=1\n");
  startPlayer();
  Json box = waitForSnapshot("MessageBox");
  ASSERT_FALSE(box.empty());
  Json message = waitFor([](const Json& e) { return e.value("event", "") == "msgbox"; }, "the message box");
  auto shot = loadSnapshot(box);
  ASSERT_TRUE(shot.has_value());
  // The hand: a red sign in the upper left corner; the OK button's outline below the text.
  EXPECT_GT(countColor(*shot, PixelRect{0, 0, 60, 60}, 0xFF0000), 100) << "no stop sign";
  EXPECT_GT(countColor(*shot, PixelRect{0, shot->clientH / 2, shot->clientW, shot->clientH / 2}, kBlack), 40)
      << "no button";
  // The player's posted Play runs inside the first box's modal loop, so a second box follows at
  // once, over the same disabled player. Closing the boxes answers them.
  waitFor(
      [](const Json& e) { return e.value("event", "") == "msgbox" && e.value("text", "") == "No filename specified."; },
      "the second message box");
  closeMessageBoxes(2);
  waitFor([&](const Json& e) { return isSnapshot(e, "Play"); }, "the player");
  closePlayer();
}

TEST_F(DisplayTest, ThePlayerMinimizesAndRestoresThroughTheWindowManagerAndItsOwnButton) {
  if (!desktop_->hasWindowManager() || !x11_->waitForWindowManager()) GTEST_SKIP() << "openbox is not installed";
  startPlayer();
  Json first = waitForSnapshot("Play");
  Window window = windowTitled("Tonlark");
  // The player first stands in the middle of the 1024 x 768 screen.
  auto [firstLeft, firstTop] = x11_->position(window);
  EXPECT_NEAR(firstLeft + first["width"].get<int>() / 2, 512, 2);
  EXPECT_NEAR(firstTop + first["height"].get<int>() / 2, 384, 2);
  // The player's states as its snapshots show them, neighbours merged: false, true, false, ...
  auto states = [&] {
    std::vector<bool> seen;
    for (const Json& e : log_->events())
      if (isSnapshot(e, "Play") && (seen.empty() || seen.back() != e.value("iconic", false)))
        seen.push_back(e.value("iconic", false));
    return seen;
  };
  auto waitForStates = [&](size_t count, const std::string& what) {
    return eventually([&] { return states().size() >= count; }, what);
  };
  x11_->iconify(window);
  ASSERT_TRUE(waitForStates(2, "the window manager's iconify to minimize the player"));
  x11_->activate(window);
  ASSERT_TRUE(waitForStates(3, "activating the icon to restore the player"));
  // The window manager maps the restored window in its own time; the click waits for it.
  ASSERT_TRUE(eventually([&] { return x11_->viewable(window) && screenShows(window, "Play"); },
                         "the restored player on the screen"));
  // Our own minimize button, at the right end of the caption bar.
  int clientX = first["client"][0], clientW = first["client"][2], captionMiddle = first["client"][1].get<int>() / 2;
  x11_->click(window, clientX + clientW - 6, captionMiddle);
  ASSERT_TRUE(waitForStates(4, "the minimize button to minimize the player"));
  x11_->activate(window);
  ASSERT_TRUE(waitForStates(5, "the player to be restored after its minimize button"));
  // Dragging the caption bar moves the window. The drag moves the real pointer, so it waits
  // until the window manager has mapped the restored window again and it shows the player.
  ASSERT_TRUE(eventually([&] { return x11_->viewable(window) && screenShows(window, "Play"); },
                         "the restored player on the screen"));
  auto [left, top] = x11_->position(window);
  x11_->drag(window, 60, captionMiddle, 40, 30);
  EXPECT_TRUE(eventually(
      [&] {
        return x11_->position(window) == std::pair{left + 40, top + 30};
      },
      "the drag to move the window"))
      << "the window stands at " << x11_->position(window).first << "," << x11_->position(window).second
      << " after a drag from " << left << "," << top;
  closePlayer();
}

TEST_F(DisplayTest, KeyboardAndMouseReachThePlayerThroughTheInputPath) {
  if (!desktop_->hasWindowManager() || !x11_->waitForWindowManager()) GTEST_SKIP() << "openbox is not installed";
  startPlayer();
  Json first = waitForSnapshot("Play");
  Window window = windowTitled("Tonlark");
  // A click on the Music radio checks it: its mark's centre turns black. The click comes with
  // the window's activation, as when a window manager focuses a window on a click: it acts all
  // the same.
  const res::DialogTemplate* play = res::findDialog("Play");
  Units u = unitsFor(play->fontPointSize);
  auto music = std::find_if(play->items.begin(), play->items.end(), [](const auto& i) { return i.id == 430; });
  PixelRect r = pixelsOf(*music, u);
  int side = std::min(r.h, 12);
  int markX = r.x + side / 2, markY = r.y + (r.h - side) / 2 + side / 2;
  x11_->focusIn(window);
  x11_->click(window, first["client"][0].get<int>() + r.x + r.w / 2, first["client"][1].get<int>() + r.y + r.h / 2);
  EXPECT_TRUE(eventually(
      [&] {
        auto shot = latest("Play");
        return shot && shot->at(markX, markY) == kBlack;
      },
      "the click to check the Music radio", 5s));

  // Alt+Space opens the system menu at its first usable entry; Up wraps round to About...;
  // Enter chooses it.
  x11_->pressKey(window, "space", Mod1Mask);
  x11_->pressKey(window, "Up");
  x11_->pressKey(window, "Return");
  auto aboutOpens = [](const Json& e) {
    return e.value("event", "") == "dialog" && e.value("template", "") == "ABOUTBOX_DLG" &&
           e.value("state", "") == "open";
  };
  ASSERT_TRUE(eventually([&] { return countEvents(aboutOpens) == 2; }, "Alt+Space, Up, Enter to open the about box"));
  x11_->pressKey(windowTitled("About"), "Escape");
  auto aboutEnds = [](const Json& e) {
    return e.value("event", "") == "dialog" && e.value("template", "") == "ABOUTBOX_DLG" &&
           e.value("state", "") == "end";
  };
  ASSERT_TRUE(eventually([&] { return countEvents(aboutEnds) == 2; }, "Escape to close the about box"));
  // F1 opens help at its index in a window of its own.
  x11_->pressKey(window, "F1");
  waitFor([](const Json& e) { return e.value("event", "") == "help"; }, "the help request");
  Json help = waitForSnapshot("help");
  ASSERT_FALSE(help.empty());
  Window helpWindow = windowTitled("Tonlark Help");
  EXPECT_TRUE(eventually([&] { return screenShows(helpWindow, "help"); }, "the help window on the screen", 5s));
  auto index = loadSnapshot(help);
  ASSERT_TRUE(index.has_value());
  constexpr uint32_t kLinkGreen = 0x008000;
  EXPECT_GT(countColor(*index, PixelRect{0, 0, index->clientW, index->clientH}, kBlack), 200) << "the help text";
  // A click on the first link shows its topic.
  std::optional<std::pair<int, int>> link;
  for (int y = 0; y < index->height && !link; ++y)
    for (int x = 0; x < index->width && !link; ++x)
      if (index->pixels[static_cast<size_t>(y) * index->width + x] == kLinkGreen) link = std::pair{x, y};
  ASSERT_TRUE(link.has_value()) << "the index shows no links";
  x11_->click(helpWindow, link->first, link->second);
  EXPECT_TRUE(eventually(
      [&] {
        auto shot = latest("help");
        return shot && shot->pixels != index->pixels;
      },
      "the link to lead to its topic"));
  closePlayer();
}

// File names in Chinese show their own letters, from a font fontconfig finds for them: two
// names of the same length differ on the screen, where boxes for missing letters would not.
TEST_F(DisplayTest, NamesInChineseShowTheirOwnLetters) {
  folder_.writeWave("\xE6\xAD\x8C\xE6\x9B\xB2.wav");  // "song"
  folder_.writeWave("\xE9\x9F\xB3\xE4\xB9\x90.wav");  // "music"
  startPlayer();
  const res::DialogTemplate* play = res::findDialog("Play");
  Units u = unitsFor(play->fontPointSize);
  auto files = std::find_if(play->items.begin(), play->items.end(), [](const auto& i) { return i.id == 424; });
  PixelRect list = pixelsOf(*files, u);
  // Each row within its edges, where a focus rectangle would be drawn.
  auto row = [&](const Snapshot& shot, int index) {
    std::vector<uint32_t> pixels;
    for (int y = list.y + index * u.y + 2; y < list.y + (index + 1) * u.y - 2; ++y)
      for (int x = list.x + 4; x < list.x + list.w - 24; ++x) pixels.push_back(shot.at(x, y));
    return pixels;
  };
  auto inked = [](const std::vector<uint32_t>& pixels) {
    return std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFF) < 0x80; }) > 20;
  };
  std::optional<Snapshot> shot;
  ASSERT_TRUE(eventually(
      [&] {
        shot = latest("Play");
        return shot && inked(row(*shot, 0)) && inked(row(*shot, 1));
      },
      "both names in the Files list"));
  EXPECT_NE(row(*shot, 0), row(*shot, 1)) << "the two names look the same: boxes for letters the font lacks";
  closePlayer();
}

// At twice the size on a 1280 x 800 screen the splash is taller than the screen: it is shown
// whole within it, shrunk, and the player, which fits, at its full size.
TEST_F(SmallScreenDisplayTest, AtScaleTwoTheSplashAndThePlayerStayOnTheScreen) {
  startPlayer({{"TONLARK_SCALE", "2"}});
  Window splash = windowTitled("About");
  Json splashShot = waitForSnapshot("ABOUTBOX_DLG");
  ASSERT_GT(splashShot.value("height", 0), 800) << "the splash fits the screen at this scale: the test shows nothing";
  PixelRect shown{};
  EXPECT_TRUE(eventually([&] { return (shown = onScreen(splash)).w > 0; }, "the whole splash on the screen", 2s));
  EXPECT_GE(shown.y, 0);
  EXPECT_LE(shown.y + shown.h, 800);
  EXPECT_LT(shown.h, splashShot.value("height", 0));
  EXPECT_NEAR(shown.w * splashShot.value("height", 0), shown.h * splashShot.value("width", 0), shown.w + shown.h)
      << "the splash keeps its proportions";
  // Its lowest rows are the frame's dark edge, not the face it would be cut through.
  auto screen = x11_->screenPixels(splash);
  ASSERT_TRUE(screen.has_value());
  auto bottom = screen->pixels.end() - screen->width;
  EXPECT_GT(std::count_if(bottom, screen->pixels.end(), [](uint32_t p) { return (p & 0xFF) < 0x60; }),
            screen->width / 2);
  Window player = windowTitled("Tonlark");
  EXPECT_TRUE(eventually([&] { return screenShows(player, "Play"); }, "the player at its full size on the screen"));
  closePlayer(player);
}

// The help window fits the screen at twice the size, with a vertical scroll bar inside its
// right edge because the index is taller than the page; its down arrow scrolls the text.
TEST_F(SmallScreenDisplayTest, TheHelpWindowFitsTheScreenWithItsScrollBarInside) {
  startPlayer({{"TONLARK_SCALE", "2"}});
  Window player = windowTitled("Tonlark");
  ASSERT_TRUE(eventually([&] { return screenShows(player, "Play"); }, "the player on the screen"));
  x11_->pressKey(player, "F1");
  Json first = waitForSnapshot("help");
  Window help = windowTitled("Tonlark Help");
  ASSERT_TRUE(eventually([&] { return screenShows(help, "help"); }, "the whole help window on the screen"));
  auto page = loadSnapshot(first);
  ASSERT_TRUE(page.has_value());
  const int side = 16 * 2, bar = 28 * 2;
  int barX = page->width - side / 2;
  auto at = [](const Snapshot& shot, int x, int y) { return shot.pixels[static_cast<size_t>(y) * shot.width + x]; };
  // Both arrow buttons stand inside the window: a black outline around the face.
  for (int buttonY : {bar, page->height - side}) {
    EXPECT_EQ(at(*page, page->width - side, buttonY + side / 2), kBlack) << "the button's outline at " << buttonY;
    EXPECT_EQ(at(*page, page->width - 1, buttonY + side / 2), kBlack) << "the button's outline at " << buttonY;
    EXPECT_EQ(at(*page, barX, buttonY + side / 2), kBlack) << "the button's arrow at " << buttonY;
  }
  auto text = [&](const Snapshot& shot) {
    std::vector<uint32_t> pixels;
    for (int y = bar; y < shot.height; ++y)
      for (int x = 0; x < shot.width - side; ++x) pixels.push_back(at(shot, x, y));
    return pixels;
  };
  x11_->click(help, barX, page->height - side / 2);
  EXPECT_TRUE(eventually(
      [&] {
        auto shot = latest("help");
        return shot && text(*shot) != text(*page);
      },
      "the down arrow to scroll the help text"));
  closePlayer(player);
}

}  // namespace
}  // namespace tl::test
