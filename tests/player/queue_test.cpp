// The play queue through real WAVE files of distinct levels: order, loop and random, the
// transport buttons row by row, failures and the exit while playing.
#include <gtest/gtest.h>

#include <algorithm>

#include "player/player_script.h"
#include "support/scenario.h"

namespace tl::test {
namespace {

using Strings = std::vector<std::string>;
using Levels = std::vector<int>;

// Each file gets its own level so the audio capture can tell which one sounded; levelsPlayed lists
// the levels in play order, so {kLevelA, kLevelB, kLevelC} means a.wav, then b.wav, then c.wav.
constexpr int kLevelA = 1000;
constexpr int kLevelB = 2000;
constexpr int kLevelC = 3000;

// a.wav, b.wav and c.wav of 100 ms each in C:\, where the player starts.
class Queue : public ::testing::Test {
 protected:
  // Runs before every test, so each test starts with the three files and audio capture on;
  // levels() depends on that capture.
  void SetUp() override {
    scenario.writeWave("a.wav", {.level = kLevelA, .durationMs = 100});
    scenario.writeWave("b.wav", {.level = kLevelB, .durationMs = 100});
    scenario.writeWave("c.wav", {.level = kLevelC, .durationMs = 100});
    scenario.captureAudio(true);
  }

  // Adds the splash skip in front and, after the test's steps, an "end" mark with a dump and a
  // system-menu close, so every test can read the dialog at "end" and the player exits on its own.
  // The ASSERT fails the test but returns only from this helper.
  void play(const std::string& steps) {
    run = scenario.run(kSkipSplash + steps + "\nmark \"end\"\ndump\nsysmenu close\n");
    ASSERT_EQ(run.exitCode, 0) << run.describe();
  }

  // Returns the first dump logged after the mark. With none, it records a failure and returns an
  // empty object, so the caller's later checks fail instead of reading a missing value.
  Json dumpAt(const std::string& mark) {
    auto dump = run.dumpAfter(mark);
    EXPECT_TRUE(dump) << "no dump after " << mark << "\n" << run.describe();
    return dump.value_or(Json::object());
  }

  // Gives an empty list after a recorded failure when no capture was made, so comparisons fail
  // instead of dereferencing nothing.
  Levels levels() {
    auto capture = scenario.capture();
    EXPECT_TRUE(capture) << "no audio capture";
    return capture ? capture->levelsPlayed() : Levels{};
  }

  Scenario scenario;
  RunResult run;
};

// One row of the dialog's state table: the expected enabled state of Stop, Pause, Continue and
// Clear, and the status text.
struct Row {
  const char* name;
  bool stop, pause, cont, clear;
  std::string status;  // also the caption, except in the Idle row
};

// In every row Play and control 2, the Exit button (kIdExit), stay enabled. The caption follows
// the status, except that "Idle" shows the fixed title instead.
void expectRow(const Json& dump, const Row& row) {
  SCOPED_TRACE(row.name);
  EXPECT_EQ(controlEnabled(dump, IDC_STOP), row.stop);
  EXPECT_EQ(controlEnabled(dump, IDC_PAUSE), row.pause);
  EXPECT_EQ(controlEnabled(dump, IDC_CONTINUE), row.cont);
  EXPECT_EQ(controlEnabled(dump, IDC_CLEAR), row.clear);
  EXPECT_EQ(controlText(dump, IDC_STATUS), row.status);
  EXPECT_EQ(dump["title"], row.status == "Idle" ? "Tonlark 1.0" : row.status);
  EXPECT_TRUE(controlEnabled(dump, IDC_PLAY));
  EXPECT_TRUE(controlEnabled(dump, 2));
}

// Add All queues a, b and c in order, and each entry is removed as it starts, so the "first" dump
// holds b and c with index 0 selected. After 600 ms all three 100 ms files have played, so there
// were three opens, the queue is empty and focus is back on All.
TEST_F(Queue, LoopOffPlaysEachEntryOnceRemovingItAsItStarts) {
  play(script::click(IDC_ALL) + script::click(IDC_PLAY) + "mark \"first\"\ndump\nwait 600");
  Json first = dumpAt("first");
  EXPECT_EQ(controlItems(first, IDC_QUEUE), (Strings{"c:\\b.wav", "c:\\c.wav"}));
  EXPECT_EQ(controlSelection(first, IDC_QUEUE), 0);
  EXPECT_EQ(levels(), (Levels{kLevelA, kLevelB, kLevelC}));
  Json end = dumpAt("end");
  expectRow(end, {"idle", false, false, false, false, "Idle"});
  EXPECT_TRUE(controlItems(end, IDC_QUEUE).empty());
  EXPECT_EQ(end["focus"], IDC_ALL);
  EXPECT_EQ(run.count("wave-open"), 3u);
}

// With loop on, 750 ms covers about seven 100 ms entries. Each played level must follow the a, b,
// c cycle by its index modulo 3; for example index 4 expects cycle[1], kLevelB.
TEST_F(Queue, LoopOnRepeatsTheQueueUntilClear) {
  play(script::click(IDC_LOOP) + script::click(IDC_ALL) + script::click(IDC_PLAY) + "wait 750\n" +
       script::click(IDC_CLEAR) + "wait 200");
  Levels played = levels();
  ASSERT_GE(played.size(), 7u);
  const Levels cycle = {kLevelA, kLevelB, kLevelC};
  for (size_t i = 0; i < played.size(); ++i) EXPECT_EQ(played[i], cycle[i % 3]) << i;
  Json end = dumpAt("end");
  expectRow(end, {"idle after Clear", false, false, false, false, "Idle"});
  EXPECT_TRUE(controlItems(end, IDC_QUEUE).empty());
}

// Random still begins with the first entry. Looping keeps all three entries queued, as the dump at
// "still" after 1050 ms shows, and the time allows at least eight opens.
TEST_F(Queue, LoopOnWithRandomStartsWithTheFirstEntryAndKeepsThemAll) {
  play(script::click(IDC_LOOP) + script::click(IDC_RANDOM) + script::click(IDC_ALL) + script::click(IDC_PLAY) +
       "wait 1050\nmark \"still\"\ndump\n" + script::click(IDC_CLEAR) + "wait 200");
  auto capture = scenario.capture();
  ASSERT_TRUE(capture);
  ASSERT_FALSE(capture->levelsPlayed().empty());
  EXPECT_EQ(capture->levelsPlayed().front(), kLevelA);
  for (int level : capture->levelsPlayed()) EXPECT_TRUE(level == kLevelA || level == kLevelB || level == kLevelC);
  EXPECT_GE(run.count("wave-open"), 8u);
  EXPECT_EQ(controlItems(dumpAt("still"), IDC_QUEUE).size(), 3u);
}

// Without loop exactly three files play. Sorting all but the first checks that b and c each played
// once: {A, C, B} sorts to {A, B, C}.
TEST_F(Queue, LoopOffWithRandomPlaysTheFirstThenTheOthersOnceEach) {
  play(script::click(IDC_RANDOM) + script::click(IDC_ALL) + script::click(IDC_PLAY) + "wait 600");
  Levels played = levels();
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[0], kLevelA);
  std::sort(played.begin() + 1, played.end());
  EXPECT_EQ(played, (Levels{kLevelA, kLevelB, kLevelC}));
}

// A dump follows each click. Play while playing changes nothing, and Stop moves on to b, leaving
// only c queued. The counts follow: two opens (a and b), two resets (Stop and Clear), one pause
// and one restart.
TEST_F(Queue, StateTableRowByRow) {
  play(script::click(IDC_ALL) + script::click(IDC_PLAY) + "mark \"playing\"\ndump\n" + script::click(IDC_PAUSE) +
       "mark \"paused\"\ndump\n" + script::click(IDC_CONTINUE) + "mark \"continued\"\ndump\n" + script::click(IDC_PLAY) +
       "mark \"play ignored\"\ndump\n" + script::click(IDC_STOP) + "mark \"stopped\"\ndump\n" + script::click(IDC_CLEAR) +
       "mark \"cleared\"\ndump");
  Json playing = dumpAt("playing");
  expectRow(playing, {"playing", true, true, false, true, "c:\\a.wav"});
  EXPECT_EQ(playing["focus"], IDC_STOP);
  expectRow(dumpAt("paused"), {"paused", true, false, true, true, "c:\\a.wav"});
  expectRow(dumpAt("continued"), {"continued", true, true, false, true, "c:\\a.wav"});
  expectRow(dumpAt("play ignored"), {"play ignored", true, true, false, true, "c:\\a.wav"});
  Json stopped = dumpAt("stopped");
  expectRow(stopped, {"stop skips to the next entry", true, true, false, true, "c:\\b.wav"});
  EXPECT_EQ(controlItems(stopped, IDC_QUEUE), Strings{"c:\\c.wav"});
  Json cleared = dumpAt("cleared");
  expectRow(cleared, {"idle after Clear", false, false, false, false, "Idle"});
  EXPECT_EQ(cleared["focus"], IDC_ALL);
  EXPECT_EQ(run.count("wave-open"), 2u);
  EXPECT_EQ(run.count("wave-reset"), 2u);
  EXPECT_EQ(run.count("wave-pause"), 1u);
  EXPECT_EQ(run.count("wave-restart"), 1u);
}

// Stop after a 200 ms pause ends a and starts b. The 400 ms wait lets b and c finish, giving three
// wave-done events, and nothing is held at exit.
TEST_F(Queue, PauseThenStopHandsTheBlockBackAndDisablesContinue) {
  play(script::click(IDC_ALL) + script::click(IDC_PLAY) + "wait 30\n" + script::click(IDC_PAUSE) + "wait 200\n" +
       script::click(IDC_STOP) + "mark \"stopped\"\ndump\nwait 400");
  Json stopped = dumpAt("stopped");
  expectRow(stopped, {"next entry after pause and stop", true, true, false, true, "c:\\b.wav"});
  EXPECT_EQ(run.count("wave-done"), 3u);
  expectRow(dumpAt("end"), {"idle", false, false, false, false, "Idle"});
  auto exit = run.exitEvent();
  ASSERT_TRUE(exit);
  EXPECT_EQ((*exit)["global_blocks"], 0);
  EXPECT_EQ((*exit)["wave_devices"], 0);
}

// Play with nothing queued shows one box with the hand icon and no beep, and the player stays
// idle.
TEST_F(Queue, PlayOnAnEmptyQueueSaysSoWithoutBeep) {
  play(script::click(IDC_PLAY));
  std::vector<Json> boxes = run.msgboxes();
  ASSERT_EQ(boxes.size(), 1u) << run.describe();
  EXPECT_EQ(boxes[0]["text"], "No filename specified.");
  EXPECT_EQ(boxes[0]["style"], kIconHand);
  EXPECT_TRUE(run.beeps().empty());
  expectRow(dumpAt("end"), {"idle", false, false, false, false, "Idle"});
}

// The explicit length of 24 keeps the embedded zero bytes that would end a plain literal. Corrupt
// is queued first and b second. The first Play fails with one exclamation box and leaves b queued;
// the second Play plays only b.
TEST_F(Queue, FailedWaveStartReturnsToIdleAndPlayResumesWithTheRest) {
  scenario.writeFile("corrupt.wav", std::string("RIFF\x10\0\0\0WAVEjunkjunkjunk", 24));
  play(script::focus(IDC_FILENAME) + "type \"corrupt\"\nkey ENTER\n" + script::focus(IDC_FILENAME) +
       "type \"b\"\nkey ENTER\n" + script::click(IDC_PLAY) + "mark \"failed\"\ndump\n" + script::click(IDC_PLAY) +
       "mark \"resumed\"\ndump\nwait 300");
  std::vector<Json> boxes = run.msgboxes();
  ASSERT_EQ(boxes.size(), 1u) << run.describe();
  EXPECT_EQ(boxes[0]["style"], kIconExclamation);
  Json failed = dumpAt("failed");
  expectRow(failed, {"failed start", false, false, false, false, "Idle"});
  EXPECT_EQ(controlItems(failed, IDC_QUEUE), Strings{"c:\\b.wav"});
  expectRow(dumpAt("resumed"), {"resumed", true, true, false, true, "c:\\b.wav"});
  EXPECT_EQ(levels(), Levels{kLevelB});
}

// While a plays the queue holds b and c, so selecting index 1 makes c the next entry and the order
// becomes a, c, b.
TEST_F(Queue, HandSelectionChoosesTheNextEntry) {
  play(script::click(IDC_ALL) + script::click(IDC_PLAY) + script::select(IDC_QUEUE, 1) + "wait 500");
  EXPECT_EQ(levels(), (Levels{kLevelA, kLevelC, kLevelB}));
}

// A double-click on index 0 while a plays removes b and clears the selection (-1). Play goes on
// with the first remaining entry, c, without a message.
TEST_F(Queue, RemovingTheSelectedEntryWhilePlayingGoesOnWithTheFirst) {
  play(script::click(IDC_ALL) + script::click(IDC_PLAY) + script::dblclick(IDC_QUEUE, 0) +
       "mark \"removed\"\ndump\nwait 500");
  Json removed = dumpAt("removed");
  EXPECT_EQ(controlItems(removed, IDC_QUEUE), Strings{"c:\\c.wav"});
  EXPECT_EQ(controlSelection(removed, IDC_QUEUE), -1);
  EXPECT_EQ(levels(), (Levels{kLevelA, kLevelC}));
  EXPECT_TRUE(run.msgboxes().empty()) << run.describe();
}

// Exit is clicked 20 ms into a, so only one open occurs. The dialog ends only after the
// completion: the filtered events must come as reset, done, close, help, then the end of the Play
// dialog, with the settings file written and every resource count at zero.
TEST_F(Queue, ExitWhilePlayingClosesAfterTheCompletionWithSettingsSaved) {
  run = scenario.run(kSkipSplash + script::click(IDC_ALL) + script::click(IDC_PLAY) + "wait 20\n" +
                     script::click(kIdExit) + "wait 500\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  EXPECT_EQ(run.count("wave-open"), 1u);
  EXPECT_TRUE(scenario.iniExists());
  std::vector<std::string> order;
  for (const Json& event : run.events) {
    const std::string name = event.value("event", "");
    if (name == "wave-reset" || name == "wave-done" || name == "wave-close" || name == "help" ||
        (name == "dialog" && event.value("template", "") == "Play" && event.value("state", "") == "end"))
      order.push_back(name);
  }
  EXPECT_EQ(order, (Strings{"wave-reset", "wave-done", "wave-close", "help", "dialog"})) << run.describe();
  auto exit = run.exitEvent();
  ASSERT_TRUE(exit);
  for (const char* held : {"global_blocks", "local_blocks", "files", "wave_devices", "mci_devices"})
    EXPECT_EQ((*exit)[held], 0) << held;
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

// MIDI files through MCI: after a pause, Stop, Clear, Exit and the system menu's Close must
// still close the device and move on, as after a stop while playing.
TEST(QueueMci, StopClearExitOrCloseAfterPauseNeverLeaveThePlayerStuck) {
  // dialogCloses means no dump appears after "after"; opens is the expected number of mci-open
  // events.
  struct Case {
    const char* name;
    std::string steps;
    bool dialogCloses;
    const char* status;  // when it stays open
    size_t opens;
  };
  // After the pause, Stop moves on to two.mid (a second open) and Clear goes idle. Exit and the
  // system menu's Close each end the dialog after one open.
  const Case cases[] = {
      {"stop goes on with the next entry", script::click(IDC_STOP), false, "c:\\two.mid", 2},
      {"clear goes idle", script::click(IDC_CLEAR), false, "Idle", 1},
      {"exit closes the dialog", script::click(kIdExit), true, "", 1},
      {"system menu close", "sysmenu close", true, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs as a lambda so an ASSERT ends only this case, and each case gets a fresh Scenario.
    [&] {
      Scenario scenario;
      scenario.writeMidi("one.mid", 400);
      scenario.writeMidi("two.mid", 400);
      // filetype=1 is the value the settings tests save after Music is chosen.
      scenario.writeIni("[Tonlark]\nfiletype=1\n");
      RunResult run =
          scenario.run(kSkipSplash + script::click(IDC_ALL) + script::click(IDC_PLAY) + "wait 50\n" +
                       script::click(IDC_PAUSE) + "wait 50\n" + c.steps + "\nwait 50\nmark \"after\"\ndump\n" +
                       script::click(IDC_CLEAR) + "wait 50\nsysmenu close\n");
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      // At least one close is always required; when the dialog has closed, opens and closes must
      // match.
      EXPECT_EQ(run.count("mci-open"), c.opens) << run.describe();
      EXPECT_GE(run.count("mci-close"), 1u);
      auto dump = run.dumpAfter("after");
      if (c.dialogCloses) {
        EXPECT_FALSE(dump) << "the dialog has closed";
        EXPECT_EQ(run.count("mci-open"), run.count("mci-close"));
      } else {
        ASSERT_TRUE(dump) << run.describe();
        EXPECT_EQ(controlText(*dump, IDC_STATUS), c.status);
        // Continue must be disabled in every case where the dialog stays open.
        EXPECT_FALSE(controlEnabled(*dump, IDC_CONTINUE));
      }
      auto exit = run.exitEvent();
      ASSERT_TRUE(exit);
      EXPECT_EQ((*exit)["mci_devices"], 0);
    }();
  }
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

// Each kind of entry goes to its own device; a failed MCI start clears only the playing flag.
TEST(QueueKinds, EntriesGoToTheDeviceOfTheirKind) {
  Scenario scenario;
  scenario.writeWave("a.wav", {.durationMs = 50});
  scenario.writeVoc("v.voc", 50);
  scenario.writeMidi("m.mid", 50);
  scenario.writeFile("x.xyz", std::string("not a sound"));
  // filetype=3 is the value the settings tests save after Mci is chosen, which lists all four
  // files.
  scenario.writeIni("[Tonlark]\nfiletype=3\n");
  RunResult run = scenario.run(kSkipSplash + script::click(IDC_ALL) + script::click(IDC_PLAY) +
                               "wait 3000\nmark \"end\"\ndump\n" + script::click(kIdExit));
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  // The Mci filter lists a.wav, m.mid, v.voc and x.xyz, in that order.
  std::vector<Json> opens = run.all("wave-open");
  // Two wave opens come from a.wav (16-bit) and v.voc (8-bit), and one sequencer open from m.mid.
  // x.xyz gives the only message.
  ASSERT_EQ(opens.size(), 2u) << run.describe();
  EXPECT_EQ(opens[0]["bits"], 16);
  EXPECT_EQ(opens[1]["bits"], 8) << "the Voice file is decoded to 8-bit samples";
  std::vector<Json> mci = run.all("mci-open");
  ASSERT_EQ(mci.size(), 1u) << run.describe();
  EXPECT_EQ(mci[0]["device"], "sequencer");
  std::vector<Json> boxes = run.msgboxes();
  ASSERT_EQ(boxes.size(), 1u) << run.describe();
  EXPECT_EQ(boxes[0]["text"], "Cannot open MCI device");
  EXPECT_EQ(boxes[0]["style"], kIconExclamation);
  Json end = run.dumpAfter("end").value_or(Json::object());
  // x.xyz comes after v.voc, so its failed start leaves v.voc's status, and Stop and Clear stay
  // enabled while the caption shows the idle title.
  EXPECT_EQ(controlText(end, IDC_STATUS), "c:\\v.voc") << "a failed MCI start keeps the status";
  EXPECT_TRUE(controlEnabled(end, IDC_STOP));
  EXPECT_TRUE(controlEnabled(end, IDC_CLEAR));
  EXPECT_EQ(end["title"], "Tonlark 1.0");
  EXPECT_TRUE(controlItems(end, IDC_QUEUE).empty());
}

// With two files the second start restores the minimized window; with one file the queue ends
// while the window is still minimized.
TEST(QueueKinds, WaveformStartRestoresAMinimizedPlayerButTheEndOfTheQueueDoesNot) {
  struct Case {
    const char* name;
    int files;
    bool iconicAtEnd;
  };
  const Case cases[] = {{"the next start restores", 2, false}, {"the end of the queue leaves it", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    [&] {
      Scenario scenario;
      // Files are named f0.wav, f1.wav and so on, 50 ms each, so the 300 ms wait covers both.
      for (int i = 0; i < c.files; ++i) scenario.writeWave("f" + std::to_string(i) + ".wav", {.durationMs = 50});
      RunResult run = scenario.run(kSkipSplash + script::click(IDC_ALL) + script::click(IDC_PLAY) +
                                   "minimize\nmark \"min\"\ndump\nwait 300\n"
                                   "mark \"end\"\ndump\nrestore\n" +
                                   script::click(kIdExit));
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      EXPECT_EQ(run.dumpAfter("min").value_or(Json::object())["iconic"], true) << run.describe();
      EXPECT_EQ(run.dumpAfter("end").value_or(Json::object())["iconic"], c.iconicAtEnd);
    }();
  }
}

}  // namespace
}  // namespace tl::test
