// What the file system can put where the player expects a file: FIFOs, devices, sockets and
// directories named as sound files or as its settings file. Each is refused at once as its
// reader refuses a file it cannot open, and the player carries on with nothing held.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "support/scenario.h"

namespace tl::test {
namespace {

const std::string kSkipSplash = "key ESC\n";
constexpr int kLevelGood = 1000;

enum class Kind { Fifo, LinkToZero, LinkToRandom, Socket, Directory };
struct KindRow {
  Kind kind;
  const char* name;
};
const KindRow kKinds[] = {{Kind::Fifo, "FIFO"},
                          {Kind::LinkToZero, "link to /dev/zero"},
                          {Kind::LinkToRandom, "link to /dev/urandom"},
                          {Kind::Socket, "socket"},
                          {Kind::Directory, "directory"}};

// Made inside a scenario's folder; links are removed before the scenario's clean-up, which
// changes permissions and would follow them to the devices.
class SpecialFiles {
 public:
  ~SpecialFiles() {
    for (const fs::path& link : links_) fs::remove(link);
  }
  void make(Kind kind, const fs::path& path) {
    switch (kind) {
      case Kind::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
      case Kind::LinkToZero:
        link("/dev/zero", path);
        break;
      case Kind::LinkToRandom:
        link("/dev/urandom", path);
        break;
      case Kind::Socket:
        bindSocket(path);
        break;
      case Kind::Directory:
        fs::create_directory(path);
        break;
    }
  }

 private:
  void link(const char* target, const fs::path& path) {
    ASSERT_EQ(::symlink(target, path.c_str()), 0);
    links_.push_back(path);
  }
  static void bindSocket(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  std::vector<fs::path> links_;
};

void expectNothingHeldAtExit(const RunResult& run) {
  auto exit = run.exitEvent();
  ASSERT_TRUE(exit) << run.describe();
  for (const char* held : {"global_blocks", "local_blocks", "files", "wave_devices", "mci_devices"})
    EXPECT_EQ((*exit)[held], 0) << held;
}

// Each reader's own refusal of a file it cannot open.
struct ExtensionRow {
  const char* extension;
  const char* caption;  // null: the reader refuses without a message
  const char* text;
};
const ExtensionRow kExtensions[] = {
    {"wav", "Error", "Failed to open file."},
    {"voc", nullptr, nullptr},
    {"mid", "MCI File Play", "Cannot open MCI device"},
    {"ogg", "MCI File Play", "Cannot open MCI device"},
};

TEST(SpecialFiles, SoundFilesThatAreNotRegularFilesAreRefusedAndPlayGoesOnWithTheNext) {
  for (const KindRow& kind : kKinds) {
    for (const ExtensionRow& row : kExtensions) {
      SCOPED_TRACE(std::string(kind.name) + " as ." + row.extension);
      [&] {
        Scenario scenario;
        SpecialFiles specials;
        scenario.captureAudio(true);
        scenario.writeWave("good.wav", {.level = kLevelGood, .durationMs = 100});
        const std::string name = std::string("x.") + row.extension;
        specials.make(kind.kind, scenario.drive() / name);

        RunResult run = scenario.run(kSkipSplash + "focus 422\ntype " + quoted(name) + "\nkey ENTER\n" +
                                     "focus 422\ntype \"good.wav\"\nkey ENTER\nclick 435\nwait 100\n" +
                                     "click 435\nwait 600\nresources\nsysmenu close\n");
        ASSERT_FALSE(run.timedOut) << run.describe();
        ASSERT_EQ(run.exitCode, 0) << run.describe();
        std::vector<Json> boxes = run.msgboxes();
        if (!row.caption) {
          EXPECT_TRUE(boxes.empty()) << run.describe();
        } else {
          ASSERT_EQ(boxes.size(), 1u) << run.describe();
          EXPECT_EQ(boxes[0]["caption"], row.caption);
          EXPECT_EQ(boxes[0]["text"], row.text);
        }
        auto capture = scenario.capture();
        ASSERT_TRUE(capture);
        // A failed start returns to Idle; Play goes on with the rest of the queue (the message's
        // beep is in the capture too, so the good file is found by its level).
        EXPECT_EQ(run.count("wave-done"), 1u) << run.describe();
        EXPECT_GT(capture->framesAtLevel(kLevelGood), 0u) << run.describe();
        EXPECT_EQ(run.count("mci-open"), 0u);
        expectNothingHeldAtExit(run);
      }();
    }
  }
}

// The player's window as it starts, controls and all.
Json startingDump(const RunResult& run) {
  auto dump = run.dumpAfter("start");
  EXPECT_TRUE(dump) << run.describe();
  return dump.value_or(Json::object());
}

TEST(SpecialFiles, ASettingsFileThatIsNotARegularFileOrTooLargeGivesTheDefaultsAndStaysAsItWas) {
  const std::string script = kSkipSplash + "mark \"start\"\ndump\nclick 439\nsysmenu close\n";
  Scenario plain;
  RunResult defaults = plain.run(script);
  ASSERT_EQ(defaults.exitCode, 0) << defaults.describe();

  struct Row {
    const char* name;
    Kind kind;
    bool oversized;
  } rows[] = {
      {"FIFO", Kind::Fifo, false},
      {"link to /dev/zero", Kind::LinkToZero, false},
      {"larger than 16 MB", Kind::Fifo, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    [&] {
      Scenario scenario;
      SpecialFiles specials;
      fs::path ini = scenario.windowsDir() / "tonlark.ini";
      if (row.oversized) {
        // Settings the player would take if it read them, then more than the limit allows.
        scenario.writeIni("[Tonlark]\nloop=1\nrandom=1\nfiletype=2\n");
        fs::resize_file(ini, (16u << 20) + 1);
      } else {
        specials.make(row.kind, ini);
      }
      struct stat before {};
      ASSERT_EQ(::lstat(ini.c_str(), &before), 0);

      RunResult run = scenario.run(script);
      ASSERT_FALSE(run.timedOut) << run.describe();
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      EXPECT_EQ(startingDump(run)["controls"], startingDump(defaults)["controls"]);
      expectNothingHeldAtExit(run);

      struct stat after {};
      ASSERT_EQ(::lstat(ini.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_size, before.st_size);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      std::vector<std::string> entries;
      for (const fs::directory_entry& entry : fs::directory_iterator(scenario.windowsDir()))
        entries.push_back(entry.path().filename().string());
      EXPECT_EQ(entries, std::vector<std::string>{"tonlark.ini"});
    }();
  }
}

}  // namespace
}  // namespace tl::test
