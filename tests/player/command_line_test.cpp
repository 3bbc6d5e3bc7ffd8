// Files named on the command line (`tonlark FILE...`, the desktop entry's %F): one drop on the
// player, in their order, with everything a drop brings (the start after it, its messages).
#include <gtest/gtest.h>

#include "player/player_script.h"
#include "support/scenario.h"

namespace tl::test {
namespace {

using Strings = std::vector<std::string>;
using Levels = std::vector<int>;

// Each test file is written at its own constant level, so a long run at one of these three values
// in the captured audio shows which file sounded. The three values must stay distinct.
constexpr int kLevelA = 1000;
constexpr int kLevelB = 2000;
constexpr int kLevelC = 3000;

// Named files skip the splash: the drop follows as soon as the player is up.
const std::string kWaitOnly = "wait 6000\nmark \"end\"\ndump\nsysmenu close\n";

// The devices opened, in order: "wave" or the MCI device type.
Strings devicesOpened(const RunResult& run) {
  // Each "wave-open" event adds "wave" and each "mci-open" adds its device field, so the result
  // follows the order the events were logged. Other events are skipped.
  Strings devices;
  for (const Json& event : run.events) {
    if (event["event"] == "wave-open") devices.push_back("wave");
    if (event["event"] == "mci-open") devices.push_back(event["device"].get<std::string>());
  }
  return devices;
}

// Every case builds a fresh scenario with the same file tree and its own arguments. It then
// compares the devices opened, the distinct wave levels heard in order, and the final idle state
// with an empty queue.
TEST(CommandLine, FilesPlayInTheirOrderLikeADrop) {
  // devices is the expected devicesOpened list. levels names only wave files, because the capture
  // filter below counts just the three wave levels; MIDI files show up in devices alone.
  struct Case {
    const char* name;
    Strings arguments;
    std::string ini;
    Strings devices;
    Levels levels;
  };
  // a.wav and b.wav lie in C:\ (the start directory), c.wav in C:\sub, m.midi beside them.
  const Case cases[] = {
      {"a wave and a MIDI file", {"a.wav", "m.midi"}, "", {"wave", "sequencer"}, {kLevelA}},
      {"the given order, not the listing's",
       {"sub/c.wav", "b.wav", "a.wav"},
       "",
       {"wave", "wave", "wave"},
       {kLevelC, kLevelB, kLevelA}},
      {"no arguments: nothing is queued", {}, "", {}, {}},
      {"a folder: its playable files in name order, nothing else of it",
       {"songs"},
       "",
       {"wave", "wave", "sequencer"},
       {kLevelA, kLevelB}},
      {"`--` ends the options", {"--", "-c.wav"}, "", {"wave"}, {kLevelC}},
      {"autostart queues the listing first, the drop after it",
       {"sub/c.wav"},
       "[Tonlark]\nautostart=1\n",
       {"wave", "wave", "wave"},
       {kLevelA, kLevelB, kLevelC}},
  };
  // In the folder case, devices is wave, wave, sequencer but levels is A then B. That is
  // songs/a.wav, then songs/b.wav by name, then m.mid; the hidden file, the subfolder and
  // notes.txt open nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambda lets an ASSERT end only the current case, so the loop still runs the remaining
    // cases.
    [&] {
      Scenario scenario;
      scenario.writeWave("a.wav", {.level = kLevelA, .durationMs = 100});
      scenario.writeWave("b.wav", {.level = kLevelB, .durationMs = 100});
      scenario.writeWave("sub/c.wav", {.level = kLevelC, .durationMs = 100});
      scenario.writeMidi("m.midi", 100);
      // "-c.wav" is written only for the `--` case. There, `--` makes the dash-led name count as a
      // file rather than as an option.
      if (!c.arguments.empty() && c.arguments.front() == "--")
        scenario.writeWave("-c.wav", {.level = kLevelC, .durationMs = 100});
      // The songs folder is written for every case, though only the folder case names it. Its
      // hidden file, nested folder and text file test what a folder drop leaves out.
      scenario.writeWave("songs/b.wav", {.level = kLevelB, .durationMs = 100});
      scenario.writeWave("songs/a.wav", {.level = kLevelA, .durationMs = 100});
      scenario.writeMidi("songs/m.mid", 100);
      scenario.writeWave("songs/.hidden.wav", {.level = kLevelC, .durationMs = 100});
      scenario.writeWave("songs/deeper/c.wav", {.level = kLevelC, .durationMs = 100});
      scenario.writeFile("songs/notes.txt", std::string("not a sound"));
      // An empty ini string means no settings file is written, so defaults apply.
      if (!c.ini.empty()) scenario.writeIni(c.ini);
      // Audio is captured so that the levels actually rendered can be checked, not only the device
      // events.
      scenario.captureAudio(true);
      scenario.setArguments(c.arguments);
      RunResult run = scenario.run(kWaitOnly);
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      EXPECT_TRUE(run.msgboxes().empty()) << run.describe();
      EXPECT_EQ(devicesOpened(run), c.devices) << run.describe();
      auto capture = scenario.capture();
      ASSERT_TRUE(capture);
      Levels waves;
      // A file's level holds for its whole length; music passes through the same values only briefly.
      for (const Capture::Run& held : capture->runs()) {
        // A level counts only if it is one of the three, lasts at least 441 frames and differs
        // from the last one kept. For example, runs A(5000), A(3000), B(10) give {A}: the repeat A
        // collapses and B is too short.
        const bool wave = held.level == kLevelA || held.level == kLevelB || held.level == kLevelC;
        if (wave && held.frames >= 441 && (waves.empty() || waves.back() != held.level)) waves.push_back(held.level);
      }
      EXPECT_EQ(waves, c.levels);
      // If no dump follows the "end" mark, the checks below run against an empty object instead of
      // dereferencing nothing.
      Json end = run.dumpAfter("end").value_or(Json::object());
      // After the 6000 ms wait, every queued file must have finished, leaving the status "Idle"
      // and the queue list empty.
      EXPECT_EQ(controlText(end, IDC_STATUS), "Idle");
      EXPECT_TRUE(controlItems(end, IDC_QUEUE).empty());
    }();
  }
}

// A start with files named comes up without the splash and sounds the first file at once; a plain
// start (or `--` alone, which names nothing) keeps the three-second splash.
TEST(CommandLine, NamedFilesSkipTheSplashAndSoundAtOnce) {
  // splash says whether the first dialog must be the about box rather than the player.
  struct Case {
    const char* name;
    Strings arguments;
    bool splash;
  };
  const Case cases[] = {
      {"a plain start", {}, true},
      {"`--` alone", {"--"}, true},
      {"a file", {"a.wav"}, false},
      {"a name with a space", {"a b.wav"}, false},
      {"--enqueue with none running", {"--enqueue", "a.wav"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario scenario;
    scenario.writeWave("a.wav", {.level = kLevelA, .durationMs = 100});
    scenario.writeWave("a b.wav", {.level = kLevelA, .durationMs = 100});
    scenario.captureAudio(true);
    scenario.setEnv("TONLARK_MPRIS", "off");
    scenario.setArguments(c.arguments);
    // The dump comes straight after the "start" mark, before any wait, so it shows which dialog is
    // up at once.
    RunResult run = scenario.run("mark \"start\"\ndump\nwait 500\nsysmenu close\n");
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    Json start = run.dumpAfter("start").value_or(Json::object());
    // value() gives "" when the dump lacks a template, so a missing dump fails here instead of
    // throwing.
    EXPECT_EQ(start.value("template", ""), c.splash ? "ABOUTBOX_DLG" : "Play") << run.describe();
    const std::vector<Json> dialogs = run.all("dialog");
    ASSERT_FALSE(dialogs.empty());
    // The first logged dialog must match as well, so a splash that appears and then gives way
    // still fails the no-splash cases.
    EXPECT_EQ(dialogs.front()["template"], c.splash ? "ABOUTBOX_DLG" : "Play");
    auto capture = scenario.capture();
    ASSERT_TRUE(capture);
    const std::vector<Capture::Run> runs = capture->runs();
    // Splash cases only check that no wave device opened during the 500 ms wait; their capture is
    // not examined.
    if (c.splash) {
      EXPECT_EQ(run.count("wave-open"), 0u);
      continue;
    }
    // The first sample rendered is the file's: nothing waits for a timer or a script command.
    ASSERT_FALSE(runs.empty());
    // If silence were rendered before the file, the first run's level would differ, and its frame
    // count is printed to show how long the delay was.
    EXPECT_EQ(runs.front().level, kLevelA) << "silent frames first: " << runs.front().frames;
  }
}

// Options print and end the program with its exit status, before any window or sound device.
TEST(CommandLine, OptionsPrintAndExitWithoutAWindow) {
  struct Case {
    Strings arguments;
    int exitCode;
    // output is checked as a prefix, while error must match exactly. The {"a.wav", "--help"} case
    // shows that help wins even after a file name.
    const char* output;  // what standard output begins with
    const char* error;   // standard error, whole
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: tonlark [OPTION]... [FILE|FOLDER]...\n", ""},
      {{"a.wav", "--help"}, 0, "Usage: tonlark", ""},
      {{"--version"}, 0, "tonlark 1.0\n", ""},
      {{"--bogus", "a.wav"}, 2, "", "tonlark: unknown option --bogus (tonlark --help lists the options)\n"},
      {{"-x"}, 2, "", "tonlark: unknown option -x (tonlark --help lists the options)\n"},
  };
  for (const Case& c : cases) {
    // Every case has at least one argument, so front() is always valid here.
    SCOPED_TRACE(c.arguments.front());
    Scenario scenario;
    // a.wav exists, so any failure comes from option handling, not from a missing file.
    scenario.writeWave("a.wav");
    scenario.setArguments(c.arguments);
    RunResult run = scenario.run(kWaitOnly);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.describe();
    EXPECT_TRUE(run.standardOutput.starts_with(c.output)) << run.standardOutput;
    EXPECT_EQ(run.standardError, c.error);
    // An empty event log proves no window, device or log activity happened before the exit.
    EXPECT_TRUE(run.events.empty()) << "no window, no device, no log: " << run.describe();
  }
}

// The file lies outside the C: drive directory, and TONLARK_DRIVES maps only C. The status must
// still show the path dosPathOnZ gives, and the file must play through to one wave-done.
TEST(CommandLine, AFileOnNoConfiguredDriveIsReachedThroughTheRootDrive) {
  Scenario scenario;
  const fs::path outside = scenario.root() / "outside" / "d.wav";
  // The outside directory is created first, and the wave is then written through a path leading
  // out of the C: drive directory.
  fs::create_directories(outside.parent_path());
  scenario.writeWave("../outside/d.wav", {.level = kLevelA, .durationMs = 1000});
  scenario.setEnv("TONLARK_DRIVES", "C=" + scenario.drive('C').string());
  scenario.setArguments({outside.string()});
  // At 500 ms the 1000 ms file is still sounding, so the status names it. The later 1500 ms wait
  // lets it finish.
  RunResult run = scenario.run("wait 500\nmark \"playing\"\ndump\nwait 1500\nsysmenu close\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  Json playing = run.dumpAfter("playing").value_or(Json::object());
  EXPECT_EQ(controlText(playing, IDC_STATUS), dosPathOnZ(outside)) << run.describe();
  EXPECT_EQ(run.count("wave-done"), 1u);
}

// A missing file named on the command line must raise exactly one box, with the same text, caption
// and style as dropping that path onto the player.
TEST(CommandLine, AMissingFileShowsWhatDroppingItShows) {
  Scenario byCommandLine;
  const fs::path missing = byCommandLine.drive('C') / "missing.wav";
  byCommandLine.setArguments({missing.string()});
  RunResult started = byCommandLine.run(kWaitOnly);
  ASSERT_EQ(started.exitCode, 0) << started.describe();

  Scenario byDrop;
  // kSkipSplash comes before the drop so the drop reaches the player dialog.
  RunResult dropped = byDrop.run(kSkipSplash + "drop " + quoted((byDrop.drive('C') / "missing.wav").string()) +
                                 "\nwait 3000\nsysmenu close\n");
  ASSERT_EQ(dropped.exitCode, 0) << dropped.describe();

  ASSERT_EQ(dropped.msgboxes().size(), 1u) << dropped.describe();
  ASSERT_EQ(started.msgboxes().size(), 1u) << started.describe();
  EXPECT_EQ(started.msgboxes()[0]["text"], dropped.msgboxes()[0]["text"]);
  EXPECT_EQ(started.msgboxes()[0]["caption"], dropped.msgboxes()[0]["caption"]);
  EXPECT_EQ(started.msgboxes()[0]["style"], dropped.msgboxes()[0]["style"]);
}

// An over-long name must produce exactly one message. When a name that fits follows it, that name
// must still open a wave device.
TEST(CommandLine, ANameTooLongGivesOneMessage) {
  struct Case {
    const char* name;
    bool withAShortName;
    Strings devices;
  };
  const Case cases[] = {
      {"alone", false, {}},
      {"before a name that fits", true, {"wave"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario scenario;
    // The longest name a Linux file system holds: 255 bytes.
    const fs::path longName = scenario.writeWave(std::string(251, 'n') + ".wav");
    scenario.writeWave("a.wav", {.level = kLevelA, .durationMs = 100});
    Strings arguments{longName.string()};
    if (c.withAShortName) arguments.push_back("a.wav");
    scenario.setArguments(arguments);
    RunResult run = scenario.run(kWaitOnly);
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    ASSERT_EQ(run.msgboxes().size(), 1u) << run.describe();
    // The message uses the drop wording, since named files are handled as a drop.
    EXPECT_EQ(run.msgboxes()[0]["text"], "Dropped filename too long.");
    EXPECT_EQ(devicesOpened(run), c.devices) << run.describe();
  }
}

}  // namespace
}  // namespace tl::test
