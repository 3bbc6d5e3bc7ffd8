// The file browser over a test drive: radios, lists, the name field, Open, All, drops.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "player/player_ids.h"
#include "support/scenario.h"

namespace tl::test {
namespace {

using Strings = std::vector<std::string>;

// C:\SOUNDS with WAVE, MIDI and Voice files, a subdirectory, a hidden and a read-only file;
// C:\MUSIC with MIDI files. The player starts browsing C:\SOUNDS.
class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    scenario.writeWave("SOUNDS/a.wav", {.level = 1000, .durationMs = 200});
    scenario.writeWave("SOUNDS/b.wav", {.level = 2000, .durationMs = 200});
    scenario.writeMidi("SOUNDS/song.mid");
    scenario.writeFile("SOUNDS/c.voc", std::string("Creative Voice File\x1A", 20));
    scenario.writeWave("SOUNDS/.hidden.wav");
    const fs::path readOnly = scenario.writeWave("SOUNDS/ro.wav");
    ::chmod(readOnly.c_str(), 0444);
    scenario.makeDir("SOUNDS/sub");
    scenario.writeMidi("MUSIC/m1.mid");
    scenario.writeMidi("MUSIC/m2.mid");
  }

  // Runs the steps in the player, started on these settings, and returns the dump at their end.
  Json runSteps(const std::string& steps, const std::string& ini = "[Tonlark]\nsounddir=c:\\SOUNDS\n") {
    scenario.writeIni(ini);
    run = scenario.run(kSkipSplash + steps + "\nmark \"end\"\ndump\nsysmenu close\n");
    EXPECT_EQ(run.exitCode, 0) << run.describe();
    auto dump = run.dumpAfter("end");
    EXPECT_TRUE(dump) << run.describe();
    return dump.value_or(Json::object());
  }

  Scenario scenario;
  RunResult run;
};

TEST_F(Browser, WaveListsPlainFilesOnlyAndTheDirectoriesWithDrives) {
  Json d = runSteps("");
  EXPECT_EQ(controlText(d, kIdPath), "C:\\SOUNDS");
  EXPECT_EQ(controlItems(d, kIdFiles), (Strings{"a.wav", "b.wav"}));
  Strings dirs = controlItems(d, kIdDirs);
  for (const char* expected : {"[..]", "[sub]", "[-c-]", "[-z-]"})
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), expected), dirs.end()) << expected;
}

TEST_F(Browser, MusicRadioListsMidiFilesAndTypedNamesTakeMid) {
  Json d = runSteps(script::click(kIdMusic) + "mark \"music\"\ndump\n" + script::focus(kIdFileName) +
                    "type \"song\"\nkey ENTER");
  auto music = run.dumpAfter("music");
  ASSERT_TRUE(music);
  EXPECT_EQ(controlText(*music, kIdFileName), "*.mid");
  EXPECT_EQ(controlItems(*music, kIdFiles), Strings{"song.mid"});
  EXPECT_EQ(controlChecked(*music, kIdMusic), 1);
  EXPECT_EQ(controlChecked(*music, kIdWave), 0);
  EXPECT_EQ(controlItems(d, kIdQueue), Strings{"c:\\sounds\\song.mid"});
  EXPECT_EQ(controlSelection(d, kIdQueue), 0);
}

TEST_F(Browser, TypedNamesTakeTheDefaultExtensionOfTheLastFilter) {
  struct Case {
    std::string steps;
    const char* ini;  // added to the settings
    const char* entry;
  };
  const Case cases[] = {
      {"", "", "c:\\sounds\\song.wav"},
      {script::click(kIdMusic) + script::click(kIdMci), "", "c:\\sounds\\song.mid"},
      {"", "filetype=3\n", "c:\\sounds\\song.txt"},
      {"", "filetype=2\n", "c:\\sounds\\song.voc"},
      {script::click(kIdMci), "filetype=1\n", "c:\\sounds\\song.mid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps + c.ini);
    Json d = runSteps(c.steps + script::focus(kIdFileName) + "type \"song\"\n" + script::click(kIdOpen),
                      std::string("[Tonlark]\nsounddir=c:\\SOUNDS\n") + c.ini);
    EXPECT_EQ(controlItems(d, kIdQueue), Strings{c.entry});
  }
}

TEST_F(Browser, ParentDirectoryIsShownAsPatternAndOpeningItMovesUpOnce) {
  Json d = runSteps(script::select(kIdDirs, "[..]") + "mark \"selected\"\ndump\n" + script::dblclick(kIdDirs, "[..]") +
                    "mark \"up\"\ndump\n" + script::click(kIdWave));
  auto selected = run.dumpAfter("selected");
  ASSERT_TRUE(selected);
  EXPECT_EQ(controlText(*selected, kIdFileName), "..\\*.wav");
  EXPECT_EQ(control(*selected, kIdFileName)->at("sel"), Json::array({0, 8}));
  auto up = run.dumpAfter("up");
  ASSERT_TRUE(up);
  EXPECT_EQ(controlText(*up, kIdPath), "C:\\");
  EXPECT_EQ(controlText(*up, kIdFileName), "*.wav");
  EXPECT_EQ(controlText(d, kIdPath), "C:\\") << "a later radio click lists the same parent";
}

TEST_F(Browser, SubdirectoryAndDriveSelections) {
  Json d = runSteps(script::select(kIdDirs, "[sub]") + "mark \"sub\"\ndump\n" + script::select(kIdDirs, "[-c-]") +
                    "mark \"drive\"\ndump\n" + script::dblclick(kIdDirs, "[sub]"));
  EXPECT_EQ(controlText(*run.dumpAfter("sub"), kIdFileName), "sub\\*.wav");
  EXPECT_EQ(controlText(*run.dumpAfter("drive"), kIdFileName), "c:*.wav");
  EXPECT_EQ(controlText(d, kIdPath), "C:\\SOUNDS\\sub");
  EXPECT_TRUE(controlItems(d, kIdFiles).empty());
}

TEST_F(Browser, FileSelectionFillsTheNameFieldAndDoubleClickQueuesIt) {
  Json d =
      runSteps(script::select(kIdFiles, "b.wav") + "mark \"selected\"\ndump\n" + script::dblclick(kIdFiles, "a.wav"));
  EXPECT_EQ(controlText(*run.dumpAfter("selected"), kIdFileName), "b.wav");
  EXPECT_EQ(controlItems(d, kIdQueue), Strings{"c:\\sounds\\a.wav"});
}

TEST_F(Browser, TypedPatternWithDirectoryBecomesDirectoryAndFilterWhileWaveStaysChecked) {
  Json d = runSteps(script::focus(kIdFileName) + "type \"c:\\\\music\\\\*.mid\"\nkey ENTER\nmark \"pattern\"\ndump\n" +
                    script::click(kIdWave));
  auto pattern = run.dumpAfter("pattern");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(controlText(*pattern, kIdPath), "C:\\MUSIC");
  EXPECT_EQ(controlItems(*pattern, kIdFiles), (Strings{"m1.mid", "m2.mid"}));
  EXPECT_EQ(controlText(*pattern, kIdFileName), "*.mid");
  EXPECT_EQ(controlChecked(*pattern, kIdWave), 1);
  EXPECT_EQ(controlText(d, kIdFileName), "*.wav") << "the next radio click replaces the filter";
  EXPECT_EQ(controlText(d, kIdPath), "C:\\MUSIC");
}

TEST_F(Browser, InvalidDirectoryInAPatternLeavesTheListsAndPath) {
  Json d = runSteps(script::focus(kIdFileName) + "type \"c:\\\\nowhere\\\\*.wav\"\nkey ENTER");
  EXPECT_EQ(controlText(d, kIdPath), "C:\\SOUNDS");
  EXPECT_EQ(controlItems(d, kIdFiles), (Strings{"a.wav", "b.wav"}));
  EXPECT_TRUE(run.msgboxes().empty());
}

TEST_F(Browser, OpenQueuesOnceAllQueuesEveryTime) {
  Json d = runSteps(script::focus(kIdFileName) + "type \"a\"\n" + script::click(kIdOpen) + script::focus(kIdFileName) +
                    "type \"a\"\n" + script::click(kIdOpen) + script::click(kIdAll) + script::click(kIdAll));
  EXPECT_EQ(controlItems(d, kIdQueue), (Strings{"c:\\sounds\\a.wav", "c:\\sounds\\a.wav", "c:\\sounds\\b.wav",
                                                "c:\\sounds\\a.wav", "c:\\sounds\\b.wav"}));
  EXPECT_EQ(controlSelection(d, kIdQueue), 0);
}

TEST_F(Browser, OpenComparesWholeEntriesWithoutRegardToCase) {
  Json d = runSteps(script::focus(kIdFileName) + "type \"song.wave\"\nkey ENTER\n" + script::focus(kIdFileName) +
                    "type \"song\"\nkey ENTER\n" + script::focus(kIdFileName) + "type \"SONG.WAV\"\nkey ENTER");
  EXPECT_EQ(controlItems(d, kIdQueue), (Strings{"c:\\sounds\\song.wave", "c:\\sounds\\song.wav"}));
}

TEST_F(Browser, TypedNameWithItsOwnDriveOrRootIsQueuedAsThatPath) {
  Json d = runSteps(script::focus(kIdFileName) + "type \"c:\\\\music\\\\m1\"\nkey ENTER\n" +
                    script::focus(kIdFileName) + "type \"\\\\music\\\\m2.mid\"\nkey ENTER");
  EXPECT_EQ(controlItems(d, kIdQueue), (Strings{"c:\\music\\m1.wav", "c:\\music\\m2.mid"}));
}

TEST_F(Browser, EnterOrDoubleClickOnTheQueueRemovesAnEntry) {
  Json d = runSteps(script::click(kIdAll) + script::focus(kIdFileName) +
                    "type \"x\"\nkey ENTER\nmark \"three\"\ndump\n" + script::select(kIdQueue, 1) +
                    "key ENTER\n"
                    "mark \"two\"\ndump\n" +
                    script::dblclick(kIdQueue, 0));
  EXPECT_EQ(controlItems(*run.dumpAfter("three"), kIdQueue),
            (Strings{"c:\\sounds\\a.wav", "c:\\sounds\\b.wav", "c:\\sounds\\x.wav"}));
  EXPECT_EQ(controlItems(*run.dumpAfter("two"), kIdQueue), (Strings{"c:\\sounds\\a.wav", "c:\\sounds\\x.wav"}));
  EXPECT_EQ(controlItems(d, kIdQueue), Strings{"c:\\sounds\\x.wav"});
  EXPECT_TRUE(run.msgboxes().empty());
}

TEST_F(Browser, InputErrorsAreReportedWithTheHandIconAndNoBeep) {
  struct Case {
    std::string steps;
    const char* text;
  };
  const Case cases[] = {
      {script::focus(kIdFileName) + "key BACKSPACE\nkey ENTER", "No filename specified."},
      {script::focus(kIdFileName) + "type \"*.xyz\"\nkey ENTER\n" + script::click(kIdAll), "No filenames available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    [&] {
      Json d = runSteps(c.steps);
      std::vector<Json> boxes = run.msgboxes();
      ASSERT_EQ(boxes.size(), 1u) << run.describe();
      EXPECT_EQ(boxes[0]["text"], c.text);
      EXPECT_EQ(boxes[0]["style"], kIconHand);
      EXPECT_EQ(boxes[0]["caption"], "Error");
      EXPECT_TRUE(run.beeps().empty());
      EXPECT_TRUE(controlItems(d, kIdQueue).empty());
    }();
  }
}

TEST_F(Browser, TextTooLongForItsBufferIsRefusedAndChangesNothing) {
  const std::string longName(125, 'n');
  const std::vector<std::string> typed = {
      "*.abcdefghijklmnop",   // pattern longer than the filter holds
      "*.abcdefg",            // extension longer than the default extension holds
      longName,               // with the directory and extension over 128 characters
      std::string(130, 'x'),  // longer than the name field's buffer
  };
  for (const std::string& text : typed) {
    SCOPED_TRACE(text);
    [&] {
      Json d = runSteps(script::focus(kIdFileName) + "type " + quoted(text) + "\nkey ENTER\n" +
                        script::focus(kIdFileName) + "type \"song\"\nkey ENTER");
      std::vector<Json> boxes = run.msgboxes();
      ASSERT_EQ(boxes.size(), 1u) << run.describe();
      EXPECT_EQ(boxes[0]["style"], kIconHand);
      EXPECT_TRUE(run.beeps().empty());
      EXPECT_EQ(controlItems(d, kIdQueue), Strings{"c:\\sounds\\song.wav"}) << "filter and extension unchanged";
      EXPECT_EQ(controlItems(d, kIdFiles), (Strings{"a.wav", "b.wav"}));
    }();
  }
}

TEST_F(Browser, AllLeavesOutNamesTooLongForAQueueEntryAndSaysSo) {
  // C:\SOUNDS\ is 10 characters: a name of 118 makes a 128-character entry, one of 119 does not fit.
  const std::string fits = std::string(114, 'f') + ".wav";
  const std::string tooLong = std::string(115, 't') + ".wav";
  scenario.writeWave("SOUNDS/" + fits);
  scenario.writeWave("SOUNDS/" + tooLong);
  Json d = runSteps(script::click(kIdAll));
  EXPECT_EQ(controlItems(d, kIdQueue), (Strings{"c:\\sounds\\a.wav", "c:\\sounds\\b.wav", "c:\\sounds\\" + fits}));
  std::vector<Json> boxes = run.msgboxes();
  ASSERT_EQ(boxes.size(), 1u) << run.describe();
  EXPECT_EQ(boxes[0]["style"], kIconHand);
  EXPECT_TRUE(run.beeps().empty());
}

TEST_F(Browser, DroppedFilesGoAfterTheQueueWithTheFirstSelected) {
  const fs::path sounds = scenario.drive('C') / "SOUNDS";
  scenario.writeWave("DROP/d1.wav", {.durationMs = 50});
  scenario.writeWave("DROP/d2.wav", {.durationMs = 50});
  scenario.writeWave("DROP/d3.wav", {.durationMs = 50});
  const fs::path drop = scenario.drive('C') / "DROP";
  Json d = runSteps(script::click(kIdAll) + script::click(kIdPlay) + "drop " + quoted((drop / "d1.wav").string()) +
                    " " + quoted((drop / "d2.wav").string()) + " " + quoted((drop / "d3.wav").string()) + " " +
                    quoted((sounds / "b.wav").string()));
  EXPECT_EQ(controlItems(d, kIdQueue), (Strings{"c:\\sounds\\b.wav", "C:\\DROP\\d1.wav", "C:\\DROP\\d2.wav",
                                                "C:\\DROP\\d3.wav", "C:\\SOUNDS\\b.wav"}));
  EXPECT_EQ(controlSelection(d, kIdQueue), 0);
  EXPECT_EQ(run.count("wave-open"), 1u) << "a drop while playing does not start another file";
}

TEST_F(Browser, DropOnTheIdlePlayerStartsWithTheFirstEntry) {
  scenario.writeWave("DROP/d1.wav", {.level = 3000, .durationMs = 50});
  scenario.writeWave("DROP/d2.wav", {.level = 4000, .durationMs = 50});
  const fs::path drop = scenario.drive('C') / "DROP";
  scenario.captureAudio(true);
  Json d = runSteps(script::focus(kIdFileName) + "type \"b\"\nkey ENTER\ndrop " + quoted((drop / "d1.wav").string()) +
                    " " + quoted((drop / "d2.wav").string()) + "\nmark \"dropped\"\ndump\nwait 800");
  auto dropped = run.dumpAfter("dropped");
  ASSERT_TRUE(dropped);
  EXPECT_EQ(controlText(*dropped, kIdStatus), "c:\\sounds\\b.wav");
  EXPECT_EQ(controlItems(*dropped, kIdQueue), (Strings{"C:\\DROP\\d1.wav", "C:\\DROP\\d2.wav"}));
  auto capture = scenario.capture();
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->levelsPlayed(), (std::vector<int>{2000, 3000, 4000}));
}

TEST_F(Browser, DroppedPathTooLongIsRefusedAndTheOthersQueued) {
  const std::string longDir(120, 'L');
  scenario.writeWave("DROP/" + longDir + "/long.wav");
  scenario.writeWave("DROP/ok.wav");
  const fs::path drop = scenario.drive('C') / "DROP";
  Json d = runSteps(script::click(kIdLoop) + "drop " + quoted((drop / longDir / "long.wav").string()) + " " +
                    quoted((drop / "ok.wav").string()) + "\n" + script::click(kIdClear));
  std::vector<Json> boxes = run.msgboxes();
  ASSERT_EQ(boxes.size(), 1u) << run.describe();
  EXPECT_EQ(boxes[0]["style"], kIconHand);
  ASSERT_EQ(run.all("wave-open").size(), 1u) << run.describe();
}

}  // namespace
}  // namespace tl::test
