// The settings the player saves when it closes land together: two players closing at once, or a
// player killed while it saves, leave one player's whole set in tonlark.ini and nothing beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <thread>

#include "player/player_script.h"
#include "support/scenario.h"

namespace tl::test {
namespace {

using Settings = std::map<std::string, std::string>;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

Settings savedSettings(const Scenario& scenario) {
  Settings settings;
  for (const auto& [key, value] : scenario.iniKeys()) settings[key] = value;
  return settings;
}

std::vector<std::string> besideTheSettings(const Scenario& scenario) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(scenario.windowsDir()))
    if (entry.path().filename() != "tonlark.ini") names.push_back(entry.path().filename().string());
  return names;
}

std::string describe(const Settings& settings) {
  std::string text;
  for (const auto& [key, value] : settings) text += key + "=" + value + " ";
  return text;
}

// The lock every profile writer takes on the settings file's directory: while the test holds it,
// the players' saves wait, so the test chooses the moment they begin.
class SaveGate {
 public:
  explicit SaveGate(const fs::path& directory) : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~SaveGate() { open(); }
  SaveGate(const SaveGate&) = delete;
  SaveGate& operator=(const SaveGate&) = delete;
  void open() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Waits until the running program has logged the mark "saving" (it then closes at once).
bool reachedSave(const fs::path& eventLog) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream log(eventLog);
    std::string text(std::istreambuf_iterator<char>(log), {});
    if (text.find(R"({"event":"mark","text":"saving"})") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

const std::string kClose = "mark \"saving\"\nsysmenu close\n";

TEST(SettingsSave, TwoPlayersClosingAtOnceLeaveOnePlayersWholeSet) {
  const int kRounds = kSanitized ? 10 : 50;
  Scenario first;
  Scenario second;
  second.setEnv("TONLARK_WINDIR", first.windowsDir().string());  // one settings file for both
  first.setStartDir(first.makeDir("ALPHA"));
  second.setStartDir(second.makeDir("BETA"));
  // Every key differs between the two sets; both players start from the same stored one.
  const std::string firstSteps = kSkipSplash + script::click(IDC_LOOP) + script::click(IDC_AUTOSTART) +
                                 script::click(IDC_MUSIC) + "dump\n" + kClose;
  const std::string secondSteps = kSkipSplash + script::click(IDC_RANDOM) + script::click(IDC_MCI) + "dump\n" + kClose;
  const Settings firstSet = {
      {"sounddir", "C:\\ALPHA"}, {"loop", "1"}, {"random", "0"}, {"autostart", "1"}, {"filetype", "1"}};
  const Settings secondSet = {
      {"sounddir", "C:\\BETA"}, {"loop", "0"}, {"random", "1"}, {"autostart", "0"}, {"filetype", "3"}};
  int firstWon = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    first.writeIni("[Tonlark]\nloop=0\nrandom=0\nautostart=0\nfiletype=0\n");
    fs::remove(first.eventLogPath());
    fs::remove(second.eventLogPath());
    RunResult firstRun, secondRun;
    {
      SaveGate gate(first.windowsDir());
      std::thread firstPlayer([&] { firstRun = first.run(firstSteps); });
      std::thread secondPlayer([&] { secondRun = second.run(secondSteps); });
      const bool bothReached = reachedSave(first.eventLogPath()) && reachedSave(second.eventLogPath());
      gate.open();
      firstPlayer.join();
      secondPlayer.join();
      ASSERT_TRUE(bothReached);
    }
    ASSERT_EQ(firstRun.exitCode, 0) << firstRun.describe();
    ASSERT_EQ(secondRun.exitCode, 0) << secondRun.describe();
    Settings saved = savedSettings(first);
    ASSERT_TRUE(saved == firstSet || saved == secondSet) << "a mix: " << describe(saved);
    firstWon += saved == firstSet;
    EXPECT_EQ(besideTheSettings(first), std::vector<std::string>{});
  }
  RecordProperty("rounds_the_first_player_saved_last", firstWon);
}

// Settings of another program share the file and make every save a long one.
std::string otherProgramsSettings() {
  std::string text = "[Other]\n";
  for (int i = 0; text.size() < (1u << 20); ++i) text += "entry" + std::to_string(i) + "=a setting of another program\n";
  return text + "\n";
}

TEST(SettingsSave, KillsDuringTheSaveLeaveWholeSetsAndNoTemporaryFile) {
  const int kKills = kSanitized ? 6 : 20;
  Scenario scenario;
  scenario.makeDir("ALPHA");
  scenario.makeDir("BETA");
  const std::string stored =
      otherProgramsSettings() + "[Tonlark]\nsounddir=C:\\ALPHA\nloop=0\nrandom=0\nautostart=0\nfiletype=0\n";
  const Settings before = {
      {"sounddir", "C:\\ALPHA"}, {"loop", "0"}, {"random", "0"}, {"autostart", "0"}, {"filetype", "0"}};
  const Settings after = {
      {"sounddir", "C:\\BETA"}, {"loop", "1"}, {"random", "1"}, {"autostart", "0"}, {"filetype", "1"}};
  const std::string steps = kSkipSplash + script::focus(IDC_FILENAME) + "type \"C:\\\\BETA\\\\*.wav\"\nkey ENTER\n" +
                            script::click(IDC_LOOP) + script::click(IDC_RANDOM) + script::click(IDC_MUSIC) + kClose;

  // One save undisturbed: what it writes, and how long it takes once it may begin.
  scenario.writeIni(stored);
  std::chrono::steady_clock::duration saveTime{};
  {
    SaveGate gate(scenario.windowsDir());
    scenario.whileRunning([&](pid_t) {
      const bool reached = reachedSave(scenario.eventLogPath());
      gate.open();
      ASSERT_TRUE(reached);
    });
    auto started = std::chrono::steady_clock::now();
    RunResult run = scenario.run(steps);
    saveTime = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(run.exitCode, 0) << run.describe();
  }
  ASSERT_EQ(savedSettings(scenario), after) << describe(savedSettings(scenario));

  // Kills land at random moments within the time a save takes; the window shrinks after a player
  // that finished first and widens after a kill.
  std::mt19937 random(23);
  double windowUs = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count());
  int killedWhileSaving = 0;
  int landed = 0;
  int temporariesLeft = 0;
  for (int round = 1; killedWhileSaving < kKills; ++round) {
    ASSERT_LT(round, 10 * kKills) << "too few players were still saving when killed";
    SCOPED_TRACE("kill " + std::to_string(round));
    scenario.writeIni(stored);
    SaveGate gate(scenario.windowsDir());
    scenario.whileRunning([&](pid_t player) {
      const bool reached = reachedSave(scenario.eventLogPath());
      gate.open();
      ASSERT_TRUE(reached);
      std::uniform_real_distribution<double> moment(0.0, windowUs);
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(moment(random))));
      ::kill(player, SIGKILL);
    });
    RunResult run = scenario.run(steps);
    if (run.signal == SIGKILL) {
      ++killedWhileSaving;
      windowUs *= 1.05;
    } else {
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      windowUs *= 0.8;
    }
    Settings saved = savedSettings(scenario);
    ASSERT_TRUE(saved == before || saved == after) << "a mix: " << describe(saved);
    landed += saved == after;
    ASSERT_EQ(scenario.readIni().substr(0, 64), stored.substr(0, 64));
    for (const std::string& name : besideTheSettings(scenario)) {
      EXPECT_TRUE(name.starts_with(".tonlark.ini.tonlark-new-")) << name;
      ++temporariesLeft;
    }
  }
  // The next start removes what a kill between the naming and the rename of the new file left.
  scenario.whileRunning(nullptr);
  RunResult last = scenario.run(kSkipSplash + "sysmenu close\n");
  ASSERT_EQ(last.exitCode, 0) << last.describe();
  EXPECT_EQ(besideTheSettings(scenario), std::vector<std::string>{});
  RecordProperty("kills_after_the_save_landed", landed);
  RecordProperty("temporaries_left_by_kills", temporariesLeft);
}

}  // namespace
}  // namespace tl::test
