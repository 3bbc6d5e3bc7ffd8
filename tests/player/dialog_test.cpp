// The player dialog: first start, settings read and written, the system menu, closing.
#include <gtest/gtest.h>

#include <algorithm>

#include "player/player_script.h"
#include "support/scenario.h"

namespace tl::test {
namespace {

// This is the order the five keys must appear in the settings file after any close.
const std::vector<std::string> kKeyOrder = {"sounddir", "loop", "random", "autostart", "filetype"};

// Names are collected in the order iniKeys yields them, so comparing with kKeyOrder checks order
// as well as presence.
std::vector<std::string> keyNames(const Scenario& scenario) {
  std::vector<std::string> names;
  for (const auto& [key, value] : scenario.iniKeys()) names.push_back(key);
  return names;
}

// It returns the first matching key's value. A missing key returns "<absent>", so it can never
// pass for an empty stored value.
std::string keyValue(const Scenario& scenario, const std::string& key) {
  for (const auto& [name, value] : scenario.iniKeys())
    if (name == key) return value;
  return "<absent>";
}

// b.wav is written before a.wav, and a MIDI file is added. The expected file list is a.wav then
// b.wav only, sorted, with the MIDI file left out under the default Wave type.
TEST(FirstStart, ShowsWaveIdleAndTheCurrentDirectory) {
  Scenario scenario;
  scenario.writeWave("b.wav");
  scenario.writeWave("a.wav");
  scenario.writeMidi("song.mid");
  RunResult run = scenario.run(kSkipSplash + "mark \"player\"\ndump\n" + script::click(kIdExit));
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  auto dump = run.dumpAfter("player");
  ASSERT_TRUE(dump) << run.describe();
  const Json& d = *dump;
  EXPECT_EQ(d["template"], "Play");
  EXPECT_EQ(d["title"], "Tonlark 1.0");
  EXPECT_EQ(d["class"], "Bordlg");
  EXPECT_EQ(controlChecked(d, IDC_WAVE), 1);
  for (int id : {IDC_MUSIC, IDC_VOICE, IDC_MCI, IDC_LOOP, IDC_RANDOM, IDC_AUTOSTART, IDC_REPEAT})
    EXPECT_EQ(controlChecked(d, id), 0) << id;
  EXPECT_EQ(controlText(d, IDC_FILENAME), "*.wav");
  EXPECT_EQ(d["focus"], IDC_FILENAME);
  // A selection of {0, 5} covers all five characters of "*.wav", so typing replaces the pattern.
  EXPECT_EQ(control(d, IDC_FILENAME)->at("sel"), Json::array({0, 5}));
  EXPECT_EQ(controlText(d, IDC_STATUS), "Idle");
  // With nothing queued or playing, Stop, Pause, Continue and Clear must be disabled.
  for (int id : {IDC_STOP, IDC_PAUSE, IDC_CONTINUE, IDC_CLEAR}) EXPECT_FALSE(controlEnabled(d, id)) << id;
  for (int id : {IDC_PLAY, IDC_ALL, IDC_OPEN, 2}) EXPECT_TRUE(controlEnabled(d, id)) << id;
  // Voice and Repeat are present in the dump but hidden; Voice can still be checked by filetype=2
  // below.
  EXPECT_FALSE(controlVisible(d, IDC_VOICE));
  EXPECT_FALSE(controlVisible(d, IDC_REPEAT));
  EXPECT_EQ(controlText(d, IDC_PATH), "C:\\");
  EXPECT_EQ(controlItems(d, IDC_FILES), (std::vector<std::string>{"a.wav", "b.wav"}));
  EXPECT_TRUE(controlItems(d, IDC_QUEUE).empty());
  EXPECT_TRUE(run.msgboxes().empty());
}

TEST(FirstStart, SystemMenuHasNoMaximizeOrSizeAndEndsWithAbout) {
  Scenario scenario;
  RunResult run = scenario.run(kSkipSplash + "dump\n" + script::click(kIdExit));
  auto dump = run.last("dump");
  ASSERT_TRUE(dump) << run.describe();
  const Json& menu = (*dump)["menu"];
  // At least two entries are required so that menu.size() - 2 is a valid index.
  ASSERT_GE(menu.size(), 2u);
  EXPECT_TRUE(menu[menu.size() - 2].is_null());
  EXPECT_EQ(menu.back(), "About...");
  for (const Json& item : menu) {
    if (item.is_null()) continue;
    std::string text = item.get<std::string>();
    // Searching for "ximize" matches both "Maximize" and "Ma&ximize", wherever the accelerator
    // sits.
    EXPECT_EQ(text.find("ximize"), std::string::npos) << text;
    EXPECT_NE(text, "&Size") << text;
  }
}

// This is one start-up case, whose settings text and environment variables lead to the expected
// directory, radio button, name field and checked options.
struct StartCase {
  const char* name;
  std::string ini;
  std::map<std::string, std::string> env;
  std::string path;  // what IDC_PATH shows
  int checkedRadio;  // the checked file-type radio
  std::string nameField;
  std::vector<int> checkedOptions;  // Loop, Random, Autostart that are checked
};

// Filetype 0 means Wave, 1 Music, 2 Voice and 3 MCI; 6 and -427 fall back to Wave. Stored
// directories show with an upper-case drive letter, and a stored directory wins over SOUND=.
TEST(Settings, AreReadBackAtStart) {
  // "c:\" plus 140 'd' characters is the name both too-long cases use. Each of them falls back to
  // C:\.
  const std::string longDir(140, 'd');
  const std::vector<StartCase> cases = {
      {"options", "[Tonlark]\nloop=1\nrandom=1\nautostart=0\n", {}, "C:\\", IDC_WAVE, "*.wav", {IDC_LOOP, IDC_RANDOM}},
      {"stored directory gains its backslash",
       "[Tonlark]\nsounddir=c:\\windows\n",
       {},
       "C:\\windows",
       IDC_WAVE,
       "*.wav",
       {}},
      {"SOUND= entry", "", {{"SOUND", "c:\\snd"}}, "C:\\snd", IDC_WAVE, "*.wav", {}},
      {"stored directory wins over SOUND=",
       "[Tonlark]\nsounddir=c:\\windows\\\n",
       {{"SOUND", "c:\\snd"}},
       "C:\\windows",
       IDC_WAVE,
       "*.wav",
       {}},
      {"MYSOUND= does not count", "", {{"MYSOUND", "c:\\snd"}}, "C:\\", IDC_WAVE, "*.wav", {}},
      {"empty SOUND= counts as none", "", {{"SOUND", ""}}, "C:\\", IDC_WAVE, "*.wav", {}},
      {"SOUND= too long is ignored", "", {{"SOUND", "c:\\" + longDir}}, "C:\\", IDC_WAVE, "*.wav", {}},
      {"stored directory too long is ignored",
       "[Tonlark]\nsounddir=c:\\" + longDir + "\n",
       {},
       "C:\\",
       IDC_WAVE,
       "*.wav",
       {}},
      {"stored directory gone", "[Tonlark]\nsounddir=c:\\gone\n", {}, "C:\\", IDC_WAVE, "*.wav", {}},
      {"file type 2 selects the hidden Voice radio", "[Tonlark]\nfiletype=2\n", {}, "C:\\", IDC_VOICE, "*.voc", {}},
      {"file type 1", "[Tonlark]\nfiletype=1\n", {}, "C:\\", IDC_MUSIC, "*.mid", {}},
      {"file type 3", "[Tonlark]\nfiletype=3\n", {}, "C:\\", IDC_MCI, "*.*", {}},
      {"file type 6 counts as Wave", "[Tonlark]\nfiletype=6\n", {}, "C:\\", IDC_WAVE, "*.wav", {}},
      {"file type -427 counts as Wave", "[Tonlark]\nfiletype=-427\n", {}, "C:\\", IDC_WAVE, "*.wav", {}},
      {"broken file", "[Tonlark\nloop==\n\x01\x02garbage\n", {}, "C:\\", IDC_WAVE, "*.wav", {}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambda scopes each case's ASSERTs so one failing case does not stop the others.
    [&] {
      Scenario scenario;
      scenario.makeDir("windows");
      scenario.makeDir("snd");
      scenario.writeWave("a.wav");
      scenario.writeWave("windows/w.wav");
      scenario.writeWave("snd/s.wav");
      // The explicit length of 20 writes the header bytes exactly, including the final byte.
      scenario.writeFile("v.voc", std::string("Creative Voice File\x1A", 20));
      if (!c.ini.empty()) scenario.writeIni(c.ini);
      for (const auto& [name, value] : c.env) scenario.setEnv(name, value);
      RunResult run = scenario.run(kSkipSplash + "mark \"player\"\ndump\nsysmenu close\n");
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      auto dump = run.dumpAfter("player");
      ASSERT_TRUE(dump) << run.describe();
      EXPECT_EQ((*dump)["template"], "Play");
      EXPECT_EQ(controlText(*dump, IDC_PATH), c.path);
      for (int radio : {IDC_WAVE, IDC_MUSIC, IDC_VOICE, IDC_MCI})
        EXPECT_EQ(controlChecked(*dump, radio), radio == c.checkedRadio ? 1 : 0) << radio;
      EXPECT_EQ(controlText(*dump, IDC_FILENAME), c.nameField);
      for (int option : {IDC_LOOP, IDC_RANDOM, IDC_AUTOSTART}) {
        bool expected = std::find(c.checkedOptions.begin(), c.checkedOptions.end(), option) != c.checkedOptions.end();
        EXPECT_EQ(controlChecked(*dump, option), expected ? 1 : 0) << option;
      }
      EXPECT_TRUE(run.msgboxes().empty()) << run.describe();
      // No case turns autostart on, so no wave device should open at start.
      EXPECT_EQ(run.count("wave-open"), 0u);
      EXPECT_EQ(keyValue(scenario, "sounddir"), c.path) << "the close stores the directory the lists show";
    }();
  }
}

// The file list comes from the stored directory, so a.wav in the current directory must not
// appear.
TEST(Settings, StoredDirectoryListsItsFiles) {
  Scenario scenario;
  scenario.writeWave("windows/w.wav");
  scenario.writeWave("a.wav");
  scenario.writeIni("[Tonlark]\nsounddir=c:\\windows\n");
  RunResult run = scenario.run(kSkipSplash + "dump\n" + script::click(kIdExit));
  auto dump = run.last("dump");
  ASSERT_TRUE(dump) << run.describe();
  EXPECT_EQ(controlItems(*dump, IDC_FILES), std::vector<std::string>{"w.wav"});
}

// autostart with an empty stored directory must give two hand-icon "Error" boxes in that order, no
// beeps, and an Idle status.
TEST(Settings, AutostartWithNothingToPlayReportsBothAndStaysIdle) {
  Scenario scenario;
  scenario.makeDir("empty");
  scenario.writeIni("[Tonlark]\nsounddir=c:\\empty\nautostart=1\n");
  RunResult run = scenario.run(kSkipSplash + "dump\n" + script::click(kIdExit));
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  std::vector<Json> boxes = run.msgboxes();
  ASSERT_EQ(boxes.size(), 2u) << run.describe();
  EXPECT_EQ(boxes[0]["text"], "No filenames available");
  EXPECT_EQ(boxes[1]["text"], "No filename specified.");
  for (const Json& box : boxes) {
    EXPECT_EQ(box["style"], kIconHand);
    EXPECT_EQ(box["caption"], "Error");
  }
  EXPECT_TRUE(run.beeps().empty());
  EXPECT_EQ(controlText(*run.last("dump"), IDC_STATUS), "Idle");
}

// The status shows the stored path as written, with a lower-case c:. Both 50 ms files play within
// the 500 ms wait, which gives two wave-open events.
TEST(Settings, AutostartQueuesAndPlaysTheStoredDirectory) {
  Scenario scenario;
  scenario.writeWave("snd/a.wav", {.durationMs = 50});
  scenario.writeWave("snd/b.wav", {.durationMs = 50});
  scenario.writeIni("[Tonlark]\nsounddir=c:\\snd\nautostart=1\n");
  RunResult run = scenario.run(kSkipSplash + "mark \"started\"\ndump\nwait 500\n" + script::click(kIdExit));
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  auto dump = run.dumpAfter("started");
  ASSERT_TRUE(dump);
  EXPECT_EQ(controlText(*dump, IDC_STATUS), "c:\\snd\\a.wav");
  EXPECT_EQ(controlItems(*dump, IDC_QUEUE), std::vector<std::string>{"c:\\snd\\b.wav"});
  EXPECT_EQ(run.count("wave-open"), 2u);
}

TEST(Settings, EveryCloseWritesAllFiveKeysInOrderAndKeepsTheRest) {
  // These are the four ways to close; each must save the same way.
  const std::vector<std::string> closers = {script::click(kIdExit), "key ESC", "sysmenu close", "key ALT+F4"};
  for (const std::string& closer : closers) {
    SCOPED_TRACE(closer);
    [&] {
      Scenario scenario;
      scenario.writeIni("; my comment\n[Other]\nkeep=yes\n");
      // Loop, Autostart and Music are clicked, so the expected values are loop 1, autostart 1,
      // random 0 and filetype 1.
      RunResult run = scenario.run(kSkipSplash + script::click(IDC_LOOP) + script::click(IDC_AUTOSTART) +
                                   script::click(IDC_MUSIC) + closer + "\n");
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      EXPECT_EQ(keyNames(scenario), kKeyOrder) << scenario.readIni();
      EXPECT_EQ(keyValue(scenario, "sounddir"), "C:\\");
      EXPECT_EQ(keyValue(scenario, "loop"), "1");
      EXPECT_EQ(keyValue(scenario, "random"), "0");
      EXPECT_EQ(keyValue(scenario, "autostart"), "1");
      EXPECT_EQ(keyValue(scenario, "filetype"), "1");
      const std::string ini = scenario.readIni();
      // The other section and the comment must survive, so the keys are rewritten in place rather
      // than the file being replaced.
      EXPECT_NE(ini.find("keep=yes"), std::string::npos) << ini;
      EXPECT_NE(ini.find("; my comment"), std::string::npos) << ini;
    }();
  }
}

// Both runs share one scenario and so one settings file. The first run's Random, MCI and
// SOUND-derived directory must come back in the second.
TEST(Settings, WrittenValuesAreReadBackByTheNextRun) {
  Scenario scenario;
  scenario.writeWave("snd/s.wav");
  scenario.setEnv("SOUND", "c:\\snd");
  RunResult first =
      scenario.run(kSkipSplash + script::click(IDC_RANDOM) + script::click(IDC_MCI) + script::click(kIdExit));
  ASSERT_EQ(first.exitCode, 0) << first.describe();
  EXPECT_EQ(keyValue(scenario, "sounddir"), "C:\\snd");
  RunResult second = scenario.run(kSkipSplash + "dump\n" + script::click(kIdExit));
  auto dump = second.last("dump");
  ASSERT_TRUE(dump) << second.describe();
  EXPECT_EQ(controlChecked(*dump, IDC_RANDOM), 1);
  EXPECT_EQ(controlChecked(*dump, IDC_MCI), 1);
  EXPECT_EQ(controlText(*dump, IDC_PATH), "C:\\snd");
  EXPECT_EQ(controlItems(*dump, IDC_FILES), std::vector<std::string>{"s.wav"});
}

// The tree is closed while the first of two queued files plays. Only one device may open, the
// settings must be saved, and the exit event must report no remaining blocks, files or devices.
TEST(Closing, WhilePlayingThroughTheSystemMenuReleasesThePlaybackAndSaves) {
  struct Case {
    const char* closer;
    const char* kind;  // "wav" or "mid"
  };
  const Case cases[] = {
      {"sysmenu close", "wav"}, {"key ALT+F4", "wav"}, {"sysmenu close", "mid"}, {"key ALT+F4", "mid"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.closer) + " " + c.kind);
    [&] {
      Scenario scenario;
      const std::string kind = c.kind;
      for (const char* name : {"a", "b"}) {
        if (kind == "wav")
          scenario.writeWave(std::string(name) + ".wav", {.durationMs = 200});
        else
          scenario.writeMidi(std::string(name) + ".mid", 400);
      }
      // filetype 0 lists the .wav files and 1 the .mid files, so All queues the two just written.
      scenario.writeIni(kind == "wav" ? "[Tonlark]\nfiletype=0\n" : "[Tonlark]\nfiletype=1\n");
      RunResult run = scenario.run(kSkipSplash + script::click(IDC_ALL) + script::click(IDC_PLAY) + "wait 50\n" +
                                   c.closer + "\nwait 1000\n");
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      EXPECT_EQ(run.count(kind == "wav" ? "wave-open" : "mci-open"), 1u) << "the rest of the queue is not played";
      std::vector<std::string> written = keyNames(scenario);
      // The keys are sorted because this test checks only which keys were written; the order is
      // covered elsewhere.
      std::sort(written.begin(), written.end());
      EXPECT_EQ(written, (std::vector<std::string>{"autostart", "filetype", "loop", "random", "sounddir"}));
      auto exit = run.exitEvent();
      ASSERT_TRUE(exit) << run.describe();
      for (const char* held : {"global_blocks", "local_blocks", "files", "wave_devices", "mci_devices"})
        EXPECT_EQ((*exit)[held], 0) << held << "\n" << run.describe();
      EXPECT_EQ(run.last("help").value_or(Json{})["command"], 2);
      EXPECT_EQ(run.count("help"), 1u) << "one close sequence";
    }();
  }
}

}  // namespace
}  // namespace tl::test
