// Profile files and what the file system can put in their place: special files and oversized
// files read as defaults and are never replaced, a parsed copy is never served after the file
// changed, and writes (finished or killed) leave nothing beside the file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/runtime_config.h"
#include "kernel/profile_cache.h"
#include "kernel/profile_text.h"
#include "kernel/profile_writes.h"
#include "kernel/temp_tree.h"

#include <windows.h>

namespace {

namespace fs = std::filesystem;

// Special files are links or nodes in the tree; links are removed before the tree is, so
// that its clean-up (which changes permissions) never reaches what they point to.
class ProfileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = tl::runtime::runtimeConfig();
    tl::runtime::RuntimeConfig config = saved;
    config.windowsDir = tree.dir("windows");
    tl::runtime::setRuntimeConfig(config);
    tl::kernel::resetProfileCache();
    tl::kernel::discardProfileWrites();
  }
  void TearDown() override {
    for (const fs::directory_entry& entry : fs::directory_iterator(tree.path("windows")))
      if (entry.is_symlink()) fs::remove(entry.path());
    tl::runtime::setRuntimeConfig(saved);
  }

  std::string get(const char* section, const char* key) {
    char buffer[128];
    GetPrivateProfileString(section, key, "dflt", buffer, sizeof buffer, "test.ini");
    return buffer;
  }
  std::string ini() const { return tree.path("windows/test.ini"); }
  std::vector<std::string> windowsEntries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(tree.path("windows")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  tl::testing::TempTree tree;
  tl::runtime::RuntimeConfig saved;
};

// The lock a writer holds on its file's directory, held by the test.
class HeldDirectoryLock {
 public:
  explicit HeldDirectoryLock(const std::string& directory) : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~HeldDirectoryLock() { ::close(fd_); }
  HeldDirectoryLock(const HeldDirectoryLock&) = delete;
  HeldDirectoryLock& operator=(const HeldDirectoryLock&) = delete;

 private:
  int fd_;
};

struct SpecialFile {
  const char* name;
  void (*make)(const std::string& path);
};

void makeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }
void linkToZero(const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }
void linkToRandom(const std::string& path) { ASSERT_EQ(::symlink("/dev/urandom", path.c_str()), 0); }
void makeSocket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}
void makeDirectory(const std::string& path) { fs::create_directory(path); }
void makeOversized(const std::string& path) {
  std::string text = "[a]\nk=1\n";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  ASSERT_EQ(::truncate(path.c_str(), off_t(tl::kernel::kMaxProfileBytes) + 1), 0);
}

const SpecialFile kSpecialFiles[] = {
    {"FIFO", makeFifo},     {"link to /dev/zero", linkToZero}, {"link to /dev/urandom", linkToRandom},
    {"socket", makeSocket}, {"directory", makeDirectory},      {"larger than the limit", makeOversized},
};

TEST_F(ProfileFiles, SpecialAndOversizedFilesReadAsDefaultsAndAreNeverReplaced) {
  for (const SpecialFile& special : kSpecialFiles) {
    SCOPED_TRACE(special.name);
    [&] {
      special.make(ini());
      struct stat before {};
      ASSERT_EQ(::lstat(ini().c_str(), &before), 0);

      EXPECT_EQ(get("a", "k"), "dflt");
      EXPECT_EQ(GetPrivateProfileInt("a", "k", 7, "test.ini"), 7u);
      EXPECT_FALSE(WritePrivateProfileString("a", "k", "2", "test.ini"));

      struct stat after {};
      ASSERT_EQ(::lstat(ini().c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_size, before.st_size);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      EXPECT_EQ(windowsEntries(), std::vector<std::string>{"test.ini"});
      fs::remove_all(ini());
    }();
  }
}

TEST_F(ProfileFiles, AFileAtTheLimitIsStillRead) {
  std::string text = "[a]\nk=1\n";
  text += std::string(tl::kernel::kMaxProfileBytes - text.size(), ';');
  tree.file("windows/test.ini", text);
  EXPECT_EQ(get("a", "k"), "1");
  EXPECT_TRUE(WritePrivateProfileString("a", "k", "2", "test.ini"));
  EXPECT_EQ(get("a", "k"), "2");
}

// Ways a file changes under a parsed copy; each must be seen by the next read.
struct Change {
  const char* name;
  void (*apply)(const std::string& path);
};

void rewriteInPlace(const std::string& path) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "[a]\nk=2\n";
}
void replaceByRename(const std::string& path) {
  std::ofstream(path + ".new", std::ios::binary) << "[a]\nk=2\n";
  fs::rename(path + ".new", path);
}
void rewriteKeepingTheTimes(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  rewriteInPlace(path);
  timespec times[2] = {status.st_atim, status.st_mtim};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST_F(ProfileFiles, AParsedCopyIsNeverServedAfterTheFileChanged) {
  const Change changes[] = {
      {"rewritten in place at once, same size", rewriteInPlace},
      {"replaced by a rename", replaceByRename},
      {"rewritten in place, modification time put back", rewriteKeepingTheTimes},
  };
  for (bool settled : {false, true}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.name) + (settled ? ", file an hour old" : ", file new"));
      [&] {
        tree.file("windows/test.ini", "[a]\nk=1\n");
        if (settled) {
          timespec hourAgo{::time(nullptr) - 3600, 0};
          timespec times[2] = {hourAgo, hourAgo};
          ASSERT_EQ(::utimensat(AT_FDCWD, ini().c_str(), times, 0), 0);
        }
        ASSERT_EQ(get("a", "k"), "1");
        ASSERT_EQ(get("a", "k"), "1");
        change.apply(ini());
        EXPECT_EQ(get("a", "k"), "2");
      }();
    }
  }
}

TEST_F(ProfileFiles, WritesLeaveOnlyTheFileAndRemoveStaleTemporaries) {
  ASSERT_TRUE(WritePrivateProfileString("a", "k", "1", "test.ini"));
  ASSERT_TRUE(tl::kernel::flushProfileWrites());
  EXPECT_EQ(windowsEntries(), std::vector<std::string>{"test.ini"});

  // A temporary that a killed writer named, and files that merely look alike.
  tree.file("windows/.test.ini.tonlark-new-x1y2z3", "[a]\nk=0\n");
  tree.file("windows/test.ini.backup", "mine");
  tree.file("windows/.other.ini.tonlark-new-x1y2z3", "not this file's");
  ASSERT_TRUE(WritePrivateProfileString("a", "k", "2", "test.ini"));
  ASSERT_TRUE(tl::kernel::flushProfileWrites());
  EXPECT_EQ(windowsEntries(),
            (std::vector<std::string>{".other.ini.tonlark-new-x1y2z3", "test.ini", "test.ini.backup"}));
  EXPECT_EQ(tree.read("windows/test.ini"), "[a]\nk=2\n");

  // At start-up the temporaries of every file go, but never while a writer holds the directory.
  tree.file("windows/.test.ini.tonlark-new-a1b2c3", "[a]\nk=0\n");
  {
    HeldDirectoryLock held(tree.path("windows"));
    tl::kernel::removeStaleProfileTemporaries(tree.path("windows"));
    EXPECT_EQ(windowsEntries().size(), 4u);
  }
  tl::kernel::removeStaleProfileTemporaries(tree.path("windows"));
  EXPECT_EQ(windowsEntries(), (std::vector<std::string>{"test.ini", "test.ini.backup"}));
}

// The player's exit write: its five keys, each a write of its own, landing together at the flush.
constexpr const char* kExitKeys[] = {"filetype", "loop", "random", "autostart", "sounddir"};

bool writeExitKeys(int round) {
  bool ok = true;
  for (const char* key : kExitKeys) {
    std::string value = std::string(key) + "-" + std::to_string(round);
    ok = WritePrivateProfileString("Tonlark", key, value.c_str(), "tonlark.ini") && ok;
  }
  return tl::kernel::flushProfileWrites() && ok;
}

pid_t startExitWrite(int round) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(writeExitKeys(round) ? 0 : 1);
  return child;
}

TEST_F(ProfileFiles, KillsDuringTheExitWriteNeverDamageTheFileNorLeaveFiles) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int kKills = 30;  // each round is ten times slower under a sanitizer; the full count runs unsanitized
#else
  constexpr int kKills = 110;
#endif
  std::string filler;
  for (int i = 0; filler.size() < (1u << 20); ++i)
    filler += "entry" + std::to_string(i) + "=some setting of another program\n";
  tree.file("windows/tonlark.ini", "[Other]\n" + filler + "\n[Tonlark]\n");
  ASSERT_TRUE(writeExitKeys(0));

  auto started = std::chrono::steady_clock::now();
  pid_t timed = startExitWrite(0);
  int status = 0;
  ASSERT_EQ(::waitpid(timed, &status, 0), timed);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto writeTime = std::chrono::steady_clock::now() - started;

  std::mt19937 random(17);
  // Kills land at random moments within the time a write takes; that time follows the machine's
  // load, so the window shrinks after a writer that finished first and widens after a kill.
  double windowUs = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(writeTime).count());
  int leftNamedTemporary = 0;
  int killedWhileWriting = 0;
  int round = 0;
  // Rounds go on until kKills writers were killed before they finished (some finish first).
  while (killedWhileWriting < kKills) {
    ++round;
    ASSERT_LT(round, 20 * kKills) << "too few writers were still writing when killed";
    SCOPED_TRACE("kill " + std::to_string(round));
    pid_t child = startExitWrite(round);
    ASSERT_GT(child, 0);
    std::uniform_real_distribution<double> moment(0.0, windowUs);
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(moment(random))));
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
      ++killedWhileWriting;
      windowUs *= 1.05;
    } else {
      windowUs *= 0.8;
    }

    tl::kernel::ProfileText text(tree.read("windows/tonlark.ini"));
    ASSERT_EQ(text.value("Other", "entry0"), "some setting of another program");
    ASSERT_EQ(text.keys("Other").size(), static_cast<size_t>(std::count(filler.begin(), filler.end(), '\n')));
    std::optional<int> setRound;
    for (const char* key : kExitKeys) {
      std::optional<std::string> value = text.value("Tonlark", key);
      ASSERT_TRUE(value);
      // Every key holds the value of one round: this one or an earlier one.
      std::string prefix = std::string(key) + "-";
      ASSERT_TRUE(value->starts_with(prefix)) << *value;
      int valueRound = std::stoi(value->substr(prefix.size()));
      EXPECT_LE(valueRound, round) << *value;
      if (!setRound) setRound = valueRound;
      EXPECT_EQ(valueRound, *setRound) << "keys of two rounds: " << key << "=" << *value;
    }
    std::vector<std::string> entries = windowsEntries();
    // Only a kill between a finished temporary's naming and its rename leaves it.
    for (const std::string& name : entries)
      if (name != "tonlark.ini") {
        EXPECT_TRUE(name.starts_with(".tonlark.ini.tonlark-new-")) << name;
        ++leftNamedTemporary;
      }
  }
  ASSERT_TRUE(writeExitKeys(round + 1));
  EXPECT_EQ(windowsEntries(), std::vector<std::string>{"tonlark.ini"});
  RecordProperty("rounds", round);
  RecordProperty("named_temporaries_left_by_kills", leftNamedTemporary);
}

}  // namespace
