/*
 * Tests the task state that initTask builds from a RuntimeConfig and a host program path: which
 * DOS drive letters exist and where they lead, the current DOS directory, the module file name,
 * the task's copy of the environment, and loading platform libraries by name. Each test gets a
 * fresh TempTree whose "windows" folder is the configured Windows directory. initTask may run
 * several times in one test, and each run rebuilds from the config as it stands. TearDown undoes
 * what a test changed on the host and in the task so that nothing leaks into the next test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "runtime/runtime_config.h"
#include "kernel/dos_path.h"
#include "kernel/library.h"
#include "kernel/task.h"
#include "kernel/temp_tree.h"

#include <windows.h>
#include <crt.h>

namespace tl::kernel {
namespace {

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config.windowsDir = tree.path("windows");
    // Saved because some tests move the host's working directory with current_path, and TearDown
    // puts it back.
    previousCwd = std::filesystem::current_path();
  }
  void TearDown() override {
    std::filesystem::current_path(previousCwd);
    // Runs after the working directory is restored, so no drive map or library load count survives
    // into the next test.
    resetTask();
  }

  testing::TempTree tree;
  runtime::RuntimeConfig config;
  std::filesystem::path previousCwd;
};

TEST_F(TaskTest, DrivesComeFromWinIniUnlessTheEnvironmentNamesThem) {
  // Each entry probes a rule. "m:=" is accepted with its colon and lower case and becomes M. The
  // empty "z=" leaves no drive of its own, although Z still appears as the root drive. "bad" is
  // not a single letter and is dropped. C is listed even though win.ini never names it.
  tree.file("windows/win.ini", "[drives]\nD=" + tree.path("d") + "\nz=\nm:=" + tree.path("m") + "\nbad=/x\n");
  initTask(config, "");
  EXPECT_EQ(driveLetters(), (std::vector<char>{'C', 'D', 'M', 'Z'})) << "Z: comes back as the root drive";
  EXPECT_EQ(driveRoot('D'), tree.path("d"));

  // Once config.drives is set, win.ini's D and M no longer appear in the list.
  config.drives = "C=" + tree.root() + ";E=" + tree.path("e");
  initTask(config, "");
  EXPECT_EQ(driveLetters(), (std::vector<char>{'C', 'E', 'Z'}));
  EXPECT_EQ(driveRoot('C'), tree.root());
}

TEST_F(TaskTest, TheHostsRootIsAlwaysOnADrive) {
  struct Case {
    std::string drives;
    char rootLetter;
    std::vector<char> letters;
  };
  // The root drive takes the highest free letter counting down from Z: Z, then Y when Z is taken,
  // then X when Y and Z are taken. No extra letter is added when a listed drive such as D=/
  // already maps "/".
  const Case cases[] = {
      {"C=" + tree.root(), 'Z', {'C', 'Z'}},
      {"C=" + tree.root() + ";D=/", 'D', {'C', 'D'}},
      {"C=" + tree.root() + ";Z=" + tree.path("z"), 'Y', {'C', 'Y', 'Z'}},
      {"C=" + tree.root() + ";Y=" + tree.path("y") + ";Z=" + tree.path("z"), 'X', {'C', 'X', 'Y', 'Z'}},
  };
  for (const Case& c : cases) {
    config.drives = c.drives;
    initTask(config, "/usr/bin/tonlark");
    EXPECT_EQ(driveLetters(), c.letters) << c.drives;
    EXPECT_EQ(driveRoot(c.rootLetter), "/") << c.drives;
    EXPECT_EQ(moduleFileName(), std::string(1, c.rootLetter) + ":\\usr\\bin\\tonlark") << c.drives;
  }
}

TEST_F(TaskTest, TheCurrentDirectoryComesFromTheHost) {
  tree.dir("Sounds/Sub");
  config.drives = "C=" + tree.root() + ";D=" + tree.path("Sounds");
  std::filesystem::current_path(tree.path("Sounds/Sub"));
  initTask(config, "");
  // The host directory lies under D's root, so the DOS path keeps only the part below it; getcwd
  // from the C runtime reports the same text.
  EXPECT_EQ(currentDosDirectory(), "D:\\Sub");
  char buffer[128];
  EXPECT_STREQ(getcwd(buffer, sizeof buffer), "D:\\Sub");

  std::filesystem::current_path("/");
  initTask(config, "");  // outside C: and D:, reached through the root drive
  EXPECT_EQ(currentDosDirectory(), "Z:\\");
}

TEST_F(TaskTest, TheModuleFileNameIsADosPath) {
  config.drives = "C=" + tree.root();
  initTask(config, tree.path("bin/tonlark"));
  char buffer[128];
  // The return value counts the characters without the terminator: "C:\bin\tonlark" is 2 + 1 + 3 +
  // 1 + 7 = 14.
  EXPECT_EQ(GetModuleFileName(kTaskInstance, buffer, sizeof buffer), 14);
  EXPECT_STREQ(buffer, "C:\\bin\\tonlark");
  char small[8] = "garbage";
  // Fourteen characters plus a terminator do not fit in 8 bytes, so the call returns 0 and empties
  // the buffer instead of writing a cut-down path.
  EXPECT_EQ(GetModuleFileName(kTaskInstance, small, sizeof small), 0);  // never cut into another path
  EXPECT_STREQ(small, "");
}

TEST_F(TaskTest, TheEnvironmentTableIsTheTasksOwnCopy) {
  ::setenv("TONLARK_TEST_ENTRY", "sound=c:\\x", 1);
  initTask(config, "");
  char* entry = nullptr;
  for (char** e = _environ; *e; ++e) {
    // 19 is the length of "TONLARK_TEST_ENTRY=", so only the exact name matches.
    if (std::strncmp(*e, "TONLARK_TEST_ENTRY=", 19) == 0) entry = *e;
  }
  ASSERT_NE(entry, nullptr);
  // Upper-casing the entry in place changes the task's table, while getenv still reads the host's
  // lower-case value. This shows the table is a separate copy.
  AnsiUpper(entry);
  EXPECT_STREQ(entry, "TONLARK_TEST_ENTRY=SOUND=C:\\X");
  EXPECT_STREQ(std::getenv("TONLARK_TEST_ENTRY"), "sound=c:\\x");
  ::unsetenv("TONLARK_TEST_ENTRY");
}

TEST_F(TaskTest, LibrariesThePlatformProvidesLoadByName) {
  HINSTANCE first = LoadLibrary("BWCC.DLL");
  // A value of 32 or more is a usable handle. Both the unknown name and the null name give 2
  // instead.
  EXPECT_GE(first, 32);
  // A full path in different case resolves to the same library and handle. The load count takes
  // either spelling, "bwcc" or "BWCC.DLL".
  EXPECT_EQ(LoadLibrary("c:\\windows\\system\\bwcc.dll"), first);
  EXPECT_EQ(libraryLoadCount("bwcc"), 2);
  EXPECT_EQ(LoadLibrary("NOSUCH.DLL"), 2);
  EXPECT_EQ(LoadLibrary(nullptr), 2);
  FreeLibrary(first);
  EXPECT_EQ(libraryLoadCount("BWCC.DLL"), 1);
  FreeLibrary(first);
  FreeLibrary(first);  // no longer loaded: ignored
  // Each FreeLibrary lowers the count by one, and the extra third call leaves it at 0 instead of
  // going below.
  EXPECT_EQ(libraryLoadCount("BWCC.DLL"), 0);
}

}  // namespace
}  // namespace tl::kernel
