// The application frame through the automation interface: start-up with the splash, the About
// command, help (button, F1, quit) and the end of the run.
#include <gtest/gtest.h>

#include "player/player_script.h"
#include "support/scenario.h"

namespace tl::test {
namespace {

constexpr int kIdOk = 1;
constexpr int kHelpQuit = 2;
constexpr int kHelpIndex = 3;

// Expected help path: the executable's folder as dosPathOnZ gives it, plus "\tonlark.hlp". Tests
// compare the "file" field of help events with it, and TheHelpFileIsFoundWhateverTheDriveTable
// swaps only its first character, the drive letter.
std::string helpPathOf(const Scenario& scenario) {
  return dosPathOnZ(scenario.executable().parent_path()) + "\\tonlark.hlp";
}

// The tests index the result by position, so these checks depend on the order in which dialogs
// opened and ended.
std::vector<Json> dialogEvents(const RunResult& run) { return run.all("dialog"); }

// The dumps after "start", "before" and "after" fall at 0, 2950 and 3050 ms. The splash is still
// up at 2950 and the player is up at 3050, which brackets a close at three seconds. The final ESC
// ends the player so the exit code can be checked.
TEST(StartUp, SplashShowsWithoutOkAndHourglassThenClosesAfterThreeSecondsForThePlayer) {
  Scenario scenario;
  RunResult run =
      scenario.run("mark \"start\"\ndump\nwait 2950\nmark \"before\"\ndump\nwait 100\nmark \"after\"\ndump\nkey ESC\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();

  auto splash = run.dumpAfter("start");
  ASSERT_TRUE(splash) << run.describe();
  EXPECT_EQ((*splash)["template"], "ABOUTBOX_DLG");
  EXPECT_FALSE(controlVisible(*splash, kIdOk));
  EXPECT_EQ((*splash)["cursor"], "wait");
  EXPECT_EQ((*splash)["title"], "About Tonlark.");

  auto stillSplash = run.dumpAfter("before");
  ASSERT_TRUE(stillSplash);
  EXPECT_EQ((*stillSplash)["template"], "ABOUTBOX_DLG");

  auto player = run.dumpAfter("after");
  ASSERT_TRUE(player);
  EXPECT_EQ((*player)["template"], "Play");
  EXPECT_EQ((*player)["title"], "Tonlark 1.0");

  std::vector<Json> dialogs = dialogEvents(run);
  // At least four dialog events are required, although only the first three are checked.
  ASSERT_GE(dialogs.size(), 4u) << run.describe();
  EXPECT_EQ(dialogs[0]["template"], "ABOUTBOX_DLG");
  EXPECT_EQ(dialogs[0]["state"], "open");
  EXPECT_EQ(dialogs[1]["template"], "ABOUTBOX_DLG");
  EXPECT_EQ(dialogs[1]["state"], "end");
  EXPECT_EQ(dialogs[2]["template"], "Play");
  EXPECT_EQ(dialogs[2]["state"], "open");
}

TEST(StartUp, EscapeDuringTheSplashEndsItAtOnce) {
  Scenario scenario;
  // The first ESC cuts the splash short and the second ends the player. The dump between them must
  // already show the player with the arrow cursor.
  RunResult run = scenario.run("key ESC\nmark \"after\"\ndump\nkey ESC\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  auto player = run.dumpAfter("after");
  ASSERT_TRUE(player) << run.describe();
  EXPECT_EQ((*player)["template"], "Play");
  EXPECT_EQ((*player)["cursor"], "arrow");
}

TEST(AboutCommand, ShowsOkWithTheArrowAndNoTimerWhileThePlayerRuns) {
  Scenario scenario;
  // Each closer is tried in a fresh run of the same Scenario.
  const std::vector<std::string> closers = {"key ESC", script::click(kIdOk)};
  for (const std::string& closer : closers) {
    SCOPED_TRACE(closer);
    // The lambda makes a failed ASSERT return from this iteration only, so the next closer still
    // runs.
    [&] {
      // "wait 4000" lasts longer than the splash's three seconds, so the box still showing at
      // "later" shows that the About box keeps no timer.
      RunResult run = scenario.run("key ESC\nsysmenu 450\nmark \"about\"\ndump\nwait 4000\nmark \"later\"\ndump\n" +
                                   closer + "\nmark \"closed\"\ndump\nsysmenu close\n");
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      auto about = run.dumpAfter("about");
      ASSERT_TRUE(about) << run.describe();
      EXPECT_EQ((*about)["template"], "ABOUTBOX_DLG");
      EXPECT_TRUE(controlVisible(*about, kIdOk));
      EXPECT_EQ((*about)["cursor"], "arrow");
      auto later = run.dumpAfter("later");
      ASSERT_TRUE(later);
      EXPECT_EQ((*later)["template"], "ABOUTBOX_DLG") << "the About box has no timer";
      auto closed = run.dumpAfter("closed");
      ASSERT_TRUE(closed);
      EXPECT_EQ((*closed)["template"], "Play");
    }();
  }
}

TEST(AboutCommand, LeavesThePlayerWorking) {
  Scenario scenario;
  scenario.writeWave("a.wav", {.level = 1000, .durationMs = 100});
  // The 100 ms wave starts before the About box opens, and the 300 ms wait outlasts it. The Idle
  // status and a single wave-done event show that playback finished behind the box.
  RunResult run = scenario.run("key ESC\n" + script::click(IDC_ALL) + script::click(IDC_PLAY) +
                               "sysmenu 450\nwait 300\nkey ESC\nmark \"back\"\ndump\nsysmenu close\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  auto back = run.dumpAfter("back");
  ASSERT_TRUE(back) << run.describe();
  EXPECT_EQ((*back)["template"], "Play");
  EXPECT_EQ(controlText(*back, IDC_STATUS), "Idle") << "the file played to its end while the About box was up";
  EXPECT_EQ(run.count("wave-done"), 1u);
}

TEST(Help, ButtonAndF1OnAnyControlOpenTheIndexBesideTheExecutable) {
  // The help button, then F1 with focus on each of four controls. Every way must yield exactly one
  // index request for the same file.
  const std::vector<std::string> ways = {"click 998", script::focus(IDC_FILENAME) + "key F1",
                                         script::focus(IDC_QUEUE) + "key F1", script::focus(IDC_LOOP) + "key F1",
                                         script::focus(IDC_ALL) + "key F1"};
  for (const std::string& way : ways) {
    SCOPED_TRACE(way);
    [&] {
      // A new Scenario for each way, so no run sees another run's events.
      Scenario scenario;
      RunResult run = scenario.run("key ESC\nmark \"help\"\n" + way + "\nmark \"done\"\nsysmenu close\n");
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      std::vector<Json> helps = run.between("help", "done", "help");
      ASSERT_EQ(helps.size(), 1u) << run.describe();
      EXPECT_EQ(helps[0]["command"], kHelpIndex);
      EXPECT_EQ(helps[0]["file"], helpPathOf(scenario));
    }();
  }
}

TEST(Help, F1InTheSplashAndTheAboutBoxDoesNothingAndOtherKeysPass) {
  Scenario scenario;
  RunResult run =
      scenario.run("key F1\nwait 3100\nsysmenu 450\nkey F1\nkey ESC\nmark \"player\"\n" + script::focus(IDC_FILENAME) +
                   "type \"ab\"\nkey F1\n"
                   "dump\nsysmenu close\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  std::vector<Json> helps = run.all("help");
  std::vector<Json> opened;
  // Only events whose command is the index command are counted, so the quit sent at close doesn't
  // count.
  for (const Json& help : helps)
    if (help["command"] == kHelpIndex) opened.push_back(help);
  EXPECT_EQ(opened.size(), 1u) << "only the F1 in the player opens help\n" << run.describe();
  EXPECT_EQ(run.between("player", "", "help").front()["command"], kHelpIndex);
  auto dump = run.last("dump");
  ASSERT_TRUE(dump);
  EXPECT_EQ(controlText(*dump, IDC_FILENAME), "ab") << "keys other than F1 reach the control";
}

// The program's own folder is on a drive whatever the table says, through the drive of "/".
TEST(Help, TheHelpFileIsFoundWhateverTheDriveTable) {
  struct Case {
    const char* name;
    // For example, "Z: elsewhere" gives "C=<drive C>;Z=/nonexistent". Z: no longer reaches "/", so
    // the expected drive is Y.
    std::string drives;  // appended to C:'s mapping
    char rootLetter;
  };
  const Case cases[] = {{"only C:", "", 'Z'}, {"Z: elsewhere", ";Z=/nonexistent", 'Y'}, {"/ as D:", ";D=/", 'D'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    [&] {
      Scenario scenario;
      scenario.setEnv("TONLARK_DRIVES", "C=" + scenario.drive('C').string() + c.drives);
      RunResult run = scenario.run("key ESC\nclick 998\nsysmenu close\n");
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      auto help = run.first("help");
      ASSERT_TRUE(help) << run.describe();
      std::string expected = helpPathOf(scenario);
      // helpPathOf assumes Z:, so only the letter is changed. The rest of the path is the same
      // whichever drive maps "/".
      expected[0] = c.rootLetter;
      EXPECT_EQ((*help)["file"], expected);
      // No "missing" key means the program found the file at that path.
      EXPECT_FALSE(help->contains("missing")) << help->dump();
    }();
  }
}

// Installed as a distribution does it: bin/tonlark and share/tonlark/tonlark.hlp.
TEST(Help, AnInstalledProgramFindsItsHelpFileInItsDataFolder) {
  Scenario scenario;
  // This mirrors a prefix layout: the program in usr/bin and the help file only in
  // usr/share/tonlark.
  const fs::path bin = scenario.root() / "usr" / "bin";
  const fs::path data = scenario.root() / "usr" / "share" / "tonlark";
  fs::create_directories(bin);
  fs::create_directories(data);
  fs::copy_file(scenario.executable(), bin / "tonlark");
  fs::copy_file(scenario.executable().parent_path() / "tonlark.hlp", data / "tonlark.hlp");
  scenario.setExecutable(bin / "tonlark");
  RunResult run = scenario.run("key ESC\nclick 998\nsysmenu close\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  auto help = run.first("help");
  ASSERT_TRUE(help) << run.describe();
  // The reported path is still the one under bin, even though the only copy is in the data folder.
  EXPECT_EQ((*help)["file"], dosPathOnZ(bin) + "\\tonlark.hlp");
  EXPECT_FALSE(help->contains("missing")) << help->dump();

  // With the data copy removed, no help file is left that the program can find. The help event
  // must then carry a "why" instead.
  fs::remove(data / "tonlark.hlp");
  run = scenario.run("key ESC\nclick 998\nsysmenu close\n");
  help = run.first("help");
  ASSERT_TRUE(help) << run.describe();
  EXPECT_EQ((*help)["why"], "the file does not exist");
}

TEST(Help, EveryCloseSendsHelpQuitAndEndsWithExitCodeZeroAndNothingHeld) {
  // Every closer ends the run, so each ends in its own Scenario.
  const std::vector<std::string> closers = {script::click(kHelpQuit), "key ESC", "sysmenu close", "key ALT+F4"};
  for (const std::string& closer : closers) {
    SCOPED_TRACE(closer);
    [&] {
      Scenario scenario;
      RunResult run = scenario.run("key ESC\n" + closer + "\n");
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      // The quit request is the last help event, sent with the same file path as the index
      // request.
      auto quit = run.last("help");
      ASSERT_TRUE(quit) << run.describe();
      EXPECT_EQ((*quit)["command"], kHelpQuit);
      EXPECT_EQ((*quit)["file"], helpPathOf(scenario));
      auto exit = run.exitEvent();
      ASSERT_TRUE(exit);
      EXPECT_EQ((*exit)["code"], 0);
      // At exit, each resource count the exit event reports must be zero.
      for (const char* held : {"global_blocks", "local_blocks", "files", "wave_devices", "mci_devices"})
        EXPECT_EQ((*exit)[held], 0) << held;
    }();
  }
}

}  // namespace
}  // namespace tl::test
