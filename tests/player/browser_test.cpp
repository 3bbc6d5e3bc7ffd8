// The file browser over a test drive: radios, lists, the name field, Open, All, drops.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "player/player_script.h"
#include "support/scenario.h"

namespace tl::test {
namespace {

using Strings = std::vector<std::string>;

// C:\SOUNDS with WAVE, MIDI and Voice files, a subdirectory, a hidden and a read-only file;
// C:\MUSIC with MIDI files. The player starts browsing C:\SOUNDS.
class Browser : public ::testing::Test {
 protected:
  // Builds the tree every test starts from. The first test expects the Wave list to hold only
  // a.wav and b.wav, so the hidden wave, the read-only wave and the Voice file must all stay out
  // of it.
  void SetUp() override {
    scenario.writeWave("SOUNDS/a.wav", {.level = 1000, .durationMs = 200});
    scenario.writeWave("SOUNDS/b.wav", {.level = 2000, .durationMs = 200});
    scenario.writeMidi("SOUNDS/song.mid");
    // The explicit length of 20 keeps the 19 characters of text together with the trailing 0x1A
    // byte as the file's whole contents.
    scenario.writeFile("SOUNDS/c.voc", std::string("Creative Voice File\x1A", 20));
    scenario.writeWave("SOUNDS/.hidden.wav");
    // The path is kept so that the unnumbered chmod below can mark this one file 0444 and make it
    // read-only.
    const fs::path readOnly = scenario.writeWave("SOUNDS/ro.wav");
    ::chmod(readOnly.c_str(), 0444);
    scenario.makeDir("SOUNDS/sub");
    scenario.writeMidi("MUSIC/m1.mid");
    scenario.writeMidi("MUSIC/m2.mid");
  }

  // Runs the steps in the player, started on these settings, and returns the dump at their end.
  Json runSteps(const std::string& steps, const std::string& ini = "[Tonlark]\nsounddir=c:\\SOUNDS\n") {
    // Each call rewrites the settings and starts a fresh player run, so a loop of cases never
    // shares player state. The script puts kSkipSplash before the steps and ends with a mark, a
    // dump and a close.
    scenario.writeIni(ini);
    run = scenario.run(kSkipSplash + steps + "\nmark \"end\"\ndump\nsysmenu close\n");
    // A missing dump only fails the expectation. An empty object is returned, so the checks that
    // follow fail on lookups instead of crashing.
    EXPECT_EQ(run.exitCode, 0) << run.describe();
    auto dump = run.dumpAfter("end");
    EXPECT_TRUE(dump) << run.describe();
    return dump.value_or(Json::object());
  }

  // Scenario owns the test drive for one test. Files written before runSteps are what the player
  // sees.
  Scenario scenario;
  // Holds the last run so that tests can query dumps at earlier marks, message boxes, beeps and
  // event counts after runSteps returns.
  RunResult run;
};

// The path shows in upper case. The directory list mixes the parent, the subdirectory and drive
// entries written as [-c-] and [-z-].
TEST_F(Browser, WaveListsPlainFilesOnlyAndTheDirectoriesWithDrives) {
  Json d = runSteps("");
  EXPECT_EQ(controlText(d, IDC_PATH), "C:\\SOUNDS");
  EXPECT_EQ(controlItems(d, IDC_FILES), (Strings{"a.wav", "b.wav"}));
  Strings dirs = controlItems(d, IDC_DIRS);
  for (const char* expected : {"[..]", "[sub]", "[-c-]", "[-z-]"})
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), expected), dirs.end()) << expected;
}

// Names holding a backslash, tab, bell or DEL, and directories holding a backslash or newline,
// must not reach either list. All followed by Play must queue and play only a.wav and b.wav.
TEST_F(Browser, NamesADosPathCannotCarryAreNotListed) {
  for (const char* name : {"back\\slash.wav", "tab\tname.wav", "bell\a.wav", "delete\x7f.wav"})
    scenario.writeWave(fs::path("SOUNDS") / name);
  scenario.makeDir("SOUNDS/dir\\name");
  scenario.makeDir("SOUNDS/line\nfeed");
  Json d = runSteps(script::click(IDC_ALL) + script::click(IDC_PLAY) + "wait 1000");
  EXPECT_EQ(controlItems(d, IDC_FILES), (Strings{"a.wav", "b.wav"}));
  Strings directories;
  for (const std::string& entry : controlItems(d, IDC_DIRS))
    if (!entry.starts_with("[-")) directories.push_back(entry);  // drives
  EXPECT_EQ(directories, (Strings{"[..]", "[sub]"}));
  EXPECT_TRUE(run.msgboxes().empty()) << run.describe();
  // Two wave-done events means only a.wav and b.wav were played; no skipped name was queued.
  EXPECT_EQ(run.count("wave-done"), 2u);
}

TEST_F(Browser, MusicRadioListsMidiFilesAndTypedNamesTakeMid) {
  Json d = runSteps(script::click(IDC_MUSIC) + "mark \"music\"\ndump\n" + script::focus(IDC_FILENAME) +
                    "type \"song\"\nkey ENTER");
  auto music = run.dumpAfter("music");
  ASSERT_TRUE(music);
  EXPECT_EQ(controlText(*music, IDC_FILENAME), "*.mid");
  EXPECT_EQ(controlItems(*music, IDC_FILES), Strings{"song.mid"});
  EXPECT_EQ(controlChecked(*music, IDC_MUSIC), 1);
  EXPECT_EQ(controlChecked(*music, IDC_WAVE), 0);
  EXPECT_EQ(controlItems(d, IDC_QUEUE), Strings{"c:\\sounds\\song.mid"});
  EXPECT_EQ(controlSelection(d, IDC_QUEUE), 0);
}

// Each case starts its own run. Music then MCI keeps .mid, and the settings alone give .txt for
// filetype=3 and .voc for filetype=2. With filetype=1, clicking MCI still gives .mid.
TEST_F(Browser, TypedNamesTakeTheDefaultExtensionOfTheLastFilter) {
  struct Case {
    std::string steps;
    const char* ini;  // added to the settings
    const char* entry;
  };
  const Case cases[] = {
      {"", "", "c:\\sounds\\song.wav"},
      {script::click(IDC_MUSIC) + script::click(IDC_MCI), "", "c:\\sounds\\song.mid"},
      {"", "filetype=3\n", "c:\\sounds\\song.txt"},
      {"", "filetype=2\n", "c:\\sounds\\song.voc"},
      {script::click(IDC_MCI), "filetype=1\n", "c:\\sounds\\song.mid"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case's steps and settings, because all cases share one test
    // body.
    SCOPED_TRACE(c.steps + c.ini);
    Json d = runSteps(c.steps + script::focus(IDC_FILENAME) + "type \"song\"\n" + script::click(IDC_OPEN),
                      std::string("[Tonlark]\nsounddir=c:\\SOUNDS\n") + c.ini);
    EXPECT_EQ(controlItems(d, IDC_QUEUE), Strings{c.entry});
  }
}

TEST_F(Browser, ParentDirectoryIsShownAsPatternAndOpeningItMovesUpOnce) {
  Json d = runSteps(script::select(IDC_DIRS, "[..]") + "mark \"selected\"\ndump\n" + script::dblclick(IDC_DIRS, "[..]") +
                    "mark \"up\"\ndump\n" + script::click(IDC_WAVE));
  auto selected = run.dumpAfter("selected");
  ASSERT_TRUE(selected);
  EXPECT_EQ(controlText(*selected, IDC_FILENAME), "..\\*.wav");
  EXPECT_EQ(control(*selected, IDC_FILENAME)->at("sel"), Json::array({0, 8}));
  auto up = run.dumpAfter("up");
  ASSERT_TRUE(up);
  EXPECT_EQ(controlText(*up, IDC_PATH), "C:\\");
  EXPECT_EQ(controlText(*up, IDC_FILENAME), "*.wav");
  // If the later Wave click moved up again, the path would no longer be C:\, so this checks that
  // the parent is entered once.
  EXPECT_EQ(controlText(d, IDC_PATH), "C:\\") << "a later radio click lists the same parent";
}

// A subdirectory selection gives "sub\*.wav" and a drive selection gives "c:*.wav", a lower-case
// drive with no backslash. Double-clicking [sub] enters it, and the empty folder lists no files.
TEST_F(Browser, SubdirectoryAndDriveSelections) {
  Json d = runSteps(script::select(IDC_DIRS, "[sub]") + "mark \"sub\"\ndump\n" + script::select(IDC_DIRS, "[-c-]") +
                    "mark \"drive\"\ndump\n" + script::dblclick(IDC_DIRS, "[sub]"));
  EXPECT_EQ(controlText(*run.dumpAfter("sub"), IDC_FILENAME), "sub\\*.wav");
  EXPECT_EQ(controlText(*run.dumpAfter("drive"), IDC_FILENAME), "c:*.wav");
  EXPECT_EQ(controlText(d, IDC_PATH), "C:\\SOUNDS\\sub");
  EXPECT_TRUE(controlItems(d, IDC_FILES).empty());
}

// A single selection only copies the name into the field. A double click queues it at once as a
// full lower-case path.
TEST_F(Browser, FileSelectionFillsTheNameFieldAndDoubleClickQueuesIt) {
  Json d =
      runSteps(script::select(IDC_FILES, "b.wav") + "mark \"selected\"\ndump\n" + script::dblclick(IDC_FILES, "a.wav"));
  EXPECT_EQ(controlText(*run.dumpAfter("selected"), IDC_FILENAME), "b.wav");
  EXPECT_EQ(controlItems(d, IDC_QUEUE), Strings{"c:\\sounds\\a.wav"});
}

// Typing c:\music\*.mid splits into directory C:\MUSIC and filter *.mid while Wave stays checked.
// A later Wave click restores *.wav but keeps the new directory.
TEST_F(Browser, TypedPatternWithDirectoryBecomesDirectoryAndFilterWhileWaveStaysChecked) {
  Json d = runSteps(script::focus(IDC_FILENAME) + "type \"c:\\\\music\\\\*.mid\"\nkey ENTER\nmark \"pattern\"\ndump\n" +
                    script::click(IDC_WAVE));
  auto pattern = run.dumpAfter("pattern");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(controlText(*pattern, IDC_PATH), "C:\\MUSIC");
  EXPECT_EQ(controlItems(*pattern, IDC_FILES), (Strings{"m1.mid", "m2.mid"}));
  EXPECT_EQ(controlText(*pattern, IDC_FILENAME), "*.mid");
  EXPECT_EQ(controlChecked(*pattern, IDC_WAVE), 1);
  EXPECT_EQ(controlText(d, IDC_FILENAME), "*.wav") << "the next radio click replaces the filter";
  EXPECT_EQ(controlText(d, IDC_PATH), "C:\\MUSIC");
}

// A pattern naming a missing directory is dropped without a message. The path and the file list
// stay on C:\SOUNDS.
TEST_F(Browser, InvalidDirectoryInAPatternLeavesTheListsAndPath) {
  Json d = runSteps(script::focus(IDC_FILENAME) + "type \"c:\\\\nowhere\\\\*.wav\"\nkey ENTER");
  EXPECT_EQ(controlText(d, IDC_PATH), "C:\\SOUNDS");
  EXPECT_EQ(controlItems(d, IDC_FILES), (Strings{"a.wav", "b.wav"}));
  EXPECT_TRUE(run.msgboxes().empty());
}

// The second Open of "a" adds nothing because a.wav is already queued, while each All appends
// a.wav and b.wav again. That gives a, a, b, a, b with the selection still at 0.
TEST_F(Browser, OpenQueuesOnceAllQueuesEveryTime) {
  Json d = runSteps(script::focus(IDC_FILENAME) + "type \"a\"\n" + script::click(IDC_OPEN) + script::focus(IDC_FILENAME) +
                    "type \"a\"\n" + script::click(IDC_OPEN) + script::click(IDC_ALL) + script::click(IDC_ALL));
  EXPECT_EQ(controlItems(d, IDC_QUEUE), (Strings{"c:\\sounds\\a.wav", "c:\\sounds\\a.wav", "c:\\sounds\\b.wav",
                                                "c:\\sounds\\a.wav", "c:\\sounds\\b.wav"}));
  EXPECT_EQ(controlSelection(d, IDC_QUEUE), 0);
}

TEST_F(Browser, OpenComparesWholeEntriesWithoutRegardToCase) {
  Json d = runSteps(script::focus(IDC_FILENAME) + "type \"song.wave\"\nkey ENTER\n" + script::focus(IDC_FILENAME) +
                    "type \"song\"\nkey ENTER\n" + script::focus(IDC_FILENAME) + "type \"SONG.WAV\"\nkey ENTER");
  EXPECT_EQ(controlItems(d, IDC_QUEUE), (Strings{"c:\\sounds\\song.wave", "c:\\sounds\\song.wav"}));
}

// A typed drive or root replaces the browsed directory. c:\music\m1 still takes the default .wav,
// and \music\m2.mid is given the lower-case current drive c:.
TEST_F(Browser, TypedNameWithItsOwnDriveOrRootIsQueuedAsThatPath) {
  Json d = runSteps(script::focus(IDC_FILENAME) + "type \"c:\\\\music\\\\m1\"\nkey ENTER\n" +
                    script::focus(IDC_FILENAME) + "type \"\\\\music\\\\m2.mid\"\nkey ENTER");
  EXPECT_EQ(controlItems(d, IDC_QUEUE), (Strings{"c:\\music\\m1.wav", "c:\\music\\m2.mid"}));
}

// The queue starts as a, b and the typed x.wav; a name is queued even when no such file exists.
// Enter on index 1 removes b.wav, then a double click on index 0 removes a.wav.
TEST_F(Browser, EnterOrDoubleClickOnTheQueueRemovesAnEntry) {
  Json d = runSteps(script::click(IDC_ALL) + script::focus(IDC_FILENAME) +
                    "type \"x\"\nkey ENTER\nmark \"three\"\ndump\n" + script::select(IDC_QUEUE, 1) +
                    "key ENTER\n"
                    "mark \"two\"\ndump\n" +
                    script::dblclick(IDC_QUEUE, 0));
  EXPECT_EQ(controlItems(*run.dumpAfter("three"), IDC_QUEUE),
            (Strings{"c:\\sounds\\a.wav", "c:\\sounds\\b.wav", "c:\\sounds\\x.wav"}));
  EXPECT_EQ(controlItems(*run.dumpAfter("two"), IDC_QUEUE), (Strings{"c:\\sounds\\a.wav", "c:\\sounds\\x.wav"}));
  EXPECT_EQ(controlItems(d, IDC_QUEUE), Strings{"c:\\sounds\\x.wav"});
  EXPECT_TRUE(run.msgboxes().empty());
}

// Each case checks the text of the single message box, its hand icon and "Error" caption, that no
// beep sounds and that the queue stays empty.
TEST_F(Browser, InputErrorsAreReportedWithTheHandIconAndNoBeep) {
  struct Case {
    std::string steps;
    const char* text;
  };
  const Case cases[] = {
      {script::focus(IDC_FILENAME) + "key BACKSPACE\nkey ENTER", "No filename specified."},
      {script::focus(IDC_FILENAME) + "type \"*.xyz\"\nkey ENTER\n" + script::click(IDC_ALL), "No filenames available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    // The lambda makes the ASSERT_EQ on the box count return from this case only, so the loop
    // still runs the next case.
    [&] {
      Json d = runSteps(c.steps);
      std::vector<Json> boxes = run.msgboxes();
      ASSERT_EQ(boxes.size(), 1u) << run.describe();
      EXPECT_EQ(boxes[0]["text"], c.text);
      EXPECT_EQ(boxes[0]["style"], kIconHand);
      EXPECT_EQ(boxes[0]["caption"], "Error");
      EXPECT_TRUE(run.beeps().empty());
      EXPECT_TRUE(controlItems(d, IDC_QUEUE).empty());
    }();
  }
}

// A folder of one file more than a list box holds: the first 32767 in name order, one message for
// the start-up listing, and again for each listing asked for later.
TEST_F(Browser, AFolderBeyondTheListCapacityShowsWhatFitsAndSaysSoOncePerListing) {
  // 32767 is the most the lists hold. The loop makes 32768 files, f00000 to f32767, one more than
  // that.
  constexpr int kCapacity = 32767;
  const fs::path folder = scenario.drive('C') / "BIG";
  fs::create_directories(folder);
  char name[32];
  // Creating the files in descending order means a name-ordered list cannot come from creation
  // order.
  for (int i = kCapacity; i >= 0; --i) {
    std::snprintf(name, sizeof name, "f%05d.wav", i);
    ::close(::open((folder / name).c_str(), O_CREAT | O_WRONLY, 0644));
  }
  // Music finds no .mid files here and shows no message. The later Wave click lists the folder
  // again and warns a second time.
  Json d = runSteps("mark \"started\"\n" + script::click(IDC_MUSIC) + script::click(IDC_WAVE),
                    "[Tonlark]\nsounddir=c:\\BIG\\\n");
  std::vector<Json> boxes = run.msgboxes();
  ASSERT_EQ(boxes.size(), 2u) << "one at start-up, none for Music, one for Wave";
  EXPECT_EQ(boxes[0]["text"], "Too many files: the lists show only the first 32767.");
  EXPECT_EQ(boxes[0]["style"], kIconHand);
  Strings files = controlItems(d, IDC_FILES);
  // f32767, the one file over capacity, is left out, so the list ends at f32766.
  ASSERT_EQ(files.size(), static_cast<size_t>(kCapacity));
  EXPECT_EQ(files.front(), "f00000.wav");
  EXPECT_EQ(files.back(), "f32766.wav");
}

TEST_F(Browser, TextTooLongForItsBufferIsRefusedAndChangesNothing) {
  // With "c:\sounds\" (10) and ".wav" (4), 125 characters make an entry of 139, over the 128
  // limit.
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
      // The follow-up "song" proves the refusal left the filter and default extension alone: it
      // must still become song.wav.
      Json d = runSteps(script::focus(IDC_FILENAME) + "type " + quoted(text) + "\nkey ENTER\n" +
                        script::focus(IDC_FILENAME) + "type \"song\"\nkey ENTER");
      std::vector<Json> boxes = run.msgboxes();
      ASSERT_EQ(boxes.size(), 1u) << run.describe();
      EXPECT_EQ(boxes[0]["style"], kIconHand);
      EXPECT_TRUE(run.beeps().empty());
      EXPECT_EQ(controlItems(d, IDC_QUEUE), Strings{"c:\\sounds\\song.wav"}) << "filter and extension unchanged";
      EXPECT_EQ(controlItems(d, IDC_FILES), (Strings{"a.wav", "b.wav"}));
    }();
  }
}

TEST_F(Browser, AllLeavesOutNamesTooLongForAQueueEntryAndSaysSo) {
  // C:\SOUNDS\ is 10 characters: a name of 118 makes a 128-character entry, one of 119 does not fit.
  const std::string fits = std::string(114, 'f') + ".wav";
  // 115 + 4 = 119 characters, so this name would make a 129-character entry.
  const std::string tooLong = std::string(115, 't') + ".wav";
  scenario.writeWave("SOUNDS/" + fits);
  scenario.writeWave("SOUNDS/" + tooLong);
  // All queues a.wav, b.wav and the name that fits. It skips the longer one with a single
  // hand-icon message and no beep.
  Json d = runSteps(script::click(IDC_ALL));
  EXPECT_EQ(controlItems(d, IDC_QUEUE), (Strings{"c:\\sounds\\a.wav", "c:\\sounds\\b.wav", "c:\\sounds\\" + fits}));
  std::vector<Json> boxes = run.msgboxes();
  ASSERT_EQ(boxes.size(), 1u) << run.describe();
  EXPECT_EQ(boxes[0]["style"], kIconHand);
  EXPECT_TRUE(run.beeps().empty());
}

// All then Play starts a.wav, which leaves the queue. Dropped paths are appended in drop order and
// spelled as given, and b.wav is accepted again under another case.
TEST_F(Browser, DroppedFilesGoAfterTheQueueWithTheFirstSelected) {
  const fs::path sounds = scenario.drive('C') / "SOUNDS";
  scenario.writeWave("DROP/d1.wav", {.durationMs = 50});
  scenario.writeWave("DROP/d2.wav", {.durationMs = 50});
  scenario.writeWave("DROP/d3.wav", {.durationMs = 50});
  const fs::path drop = scenario.drive('C') / "DROP";
  Json d = runSteps(script::click(IDC_ALL) + script::click(IDC_PLAY) + "drop " + quoted((drop / "d1.wav").string()) +
                    " " + quoted((drop / "d2.wav").string()) + " " + quoted((drop / "d3.wav").string()) + " " +
                    quoted((sounds / "b.wav").string()));
  EXPECT_EQ(controlItems(d, IDC_QUEUE), (Strings{"c:\\sounds\\b.wav", "C:\\DROP\\d1.wav", "C:\\DROP\\d2.wav",
                                                "C:\\DROP\\d3.wav", "C:\\SOUNDS\\b.wav"}));
  EXPECT_EQ(controlSelection(d, IDC_QUEUE), 0);
  // A single wave-open shows the drop only added entries and did not start another file while one
  // was playing.
  EXPECT_EQ(run.count("wave-open"), 1u) << "a drop while playing does not start another file";
}

// Enter on "b" queues b.wav. A drop on the idle player starts b.wav, shown in the status, and
// leaves d1 and d2 queued.
TEST_F(Browser, DropOnTheIdlePlayerStartsWithTheFirstEntry) {
  scenario.writeWave("DROP/d1.wav", {.level = 3000, .durationMs = 50});
  scenario.writeWave("DROP/d2.wav", {.level = 4000, .durationMs = 50});
  const fs::path drop = scenario.drive('C') / "DROP";
  // Capture must be turned on before the run for capture() to hold the played levels afterwards.
  scenario.captureAudio(true);
  Json d = runSteps(script::focus(IDC_FILENAME) + "type \"b\"\nkey ENTER\ndrop " + quoted((drop / "d1.wav").string()) +
                    " " + quoted((drop / "d2.wav").string()) + "\nmark \"dropped\"\ndump\nwait 800");
  auto dropped = run.dumpAfter("dropped");
  ASSERT_TRUE(dropped);
  EXPECT_EQ(controlText(*dropped, IDC_STATUS), "c:\\sounds\\b.wav");
  EXPECT_EQ(controlItems(*dropped, IDC_QUEUE), (Strings{"C:\\DROP\\d1.wav", "C:\\DROP\\d2.wav"}));
  auto capture = scenario.capture();
  ASSERT_TRUE(capture);
  // Levels 2000, 3000 and 4000 are b.wav, d1.wav and d2.wav, so playback followed queue order.
  EXPECT_EQ(capture->levelsPlayed(), (std::vector<int>{2000, 3000, 4000}));
}

TEST_F(Browser, DroppedPathTooLongIsRefusedAndTheOthersQueued) {
  const std::string longDir(120, 'L');
  scenario.writeWave("DROP/" + longDir + "/long.wav");
  scenario.writeWave("DROP/ok.wav");
  const fs::path drop = scenario.drive('C') / "DROP";
  Json d = runSteps(script::click(IDC_LOOP) + "drop " + quoted((drop / longDir / "long.wav").string()) + " " +
                    quoted((drop / "ok.wav").string()) + "\n" + script::click(IDC_CLEAR));
  std::vector<Json> boxes = run.msgboxes();
  ASSERT_EQ(boxes.size(), 1u) << run.describe();
  EXPECT_EQ(boxes[0]["style"], kIconHand);
  // One hand message for the refused path and a single wave-open: only one file was opened after
  // the drop, before Clear.
  ASSERT_EQ(run.all("wave-open").size(), 1u) << run.describe();
}

}  // namespace
}  // namespace tl::test
