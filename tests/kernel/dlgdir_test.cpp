/*
 * Tests DlgDirList and DlgDirSelect on a temporary folder tree mapped to DOS drives C, D and Q:
 * what lands in two sorted list boxes and a path line, how the current DOS directory moves, and
 * how directories and drives appear in brackets. fdopendir is replaced in this program to count
 * folder reads, so tests can check that a file listing and a following "*.*" directory listing of
 * the same folder share one read. A settle time and changes made to the folder between the two
 * listings force a second read. SetUp builds the tree, the drive table and a window with its three
 * controls for every test.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "support/task.h"
#include "kernel/dos_path.h"
#include "kernel/temp_tree.h"
#include "user/directory_listing.h"

#include <windows.h>

namespace {

// Directory streams opened by this test program: DlgDirList opens one for each read of a folder.
std::atomic<int> folderReads{0};

}  // namespace

// Being defined in the test executable, this fdopendir is found before the C library's; it counts
// each call and forwards to the next definition, looked up once with dlsym(RTLD_NEXT).
extern "C" DIR* fdopendir(int fd) {
  using Real = DIR* (*)(int);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fdopendir"));
  ++folderReads;
  return real(fd);
}

namespace {

// Control IDs of the file list, the directory list and the path line inside the test window.
constexpr int kFiles = 10;
constexpr int kDirs = 11;
constexpr int kPath = 12;

// A window with a sorted file list, a sorted directory list and a path line.
class DlgDirTest : public ::testing::Test {
 protected:
  // The tree mixes name cases and holds a dot file, a read-only file, a symbolic link to a missing
  // target, a hidden and a plain subfolder, and a second top folder; drive Q maps to a folder that
  // is never made.
  void SetUp() override {
    tree.file("Sounds/Song.WAV");
    tree.file("Sounds/beep.wav");
    tree.file("Sounds/tune.mid");
    tree.file("Sounds/noext");
    tree.file("Sounds/.hidden.wav");
    ::chmod(tree.file("Sounds/locked.wav").c_str(), 0444);
    ::symlink("/nonexistent-target", tree.path("Sounds/dangling.wav").c_str());
    tree.dir("Sounds/Sub");
    tree.dir("Sounds/.config");
    tree.dir("Music");
    tl::kernel::setDriveTable({{'C', tree.root()}, {'D', tree.path("Music")}, {'Q', tree.path("absent")}});

    window = tl::testing::createPlainWindow("DlgDirTestWindow");
    ASSERT_NE(window, 0);
    // Both lists sort; the expected lists show that the order ignores case, with "beep.wav" before
    // "Song.WAV".
    CreateWindow("LISTBOX", "", WS_CHILD | LBS_SORT, 0, 0, 10, 10, window, kFiles, 0, nullptr);
    CreateWindow("LISTBOX", "", WS_CHILD | LBS_SORT, 0, 0, 10, 10, window, kDirs, 0, nullptr);
    // The static starts as "unchanged" so a test can see whether DlgDirList wrote the path line.
    CreateWindow("STATIC", "unchanged", WS_CHILD, 0, 0, 10, 10, window, kPath, 0, nullptr);
  }
  void TearDown() override { tl::testing::startFreshTask(); }

  // Reads the list's items in order, each into a 256-byte buffer.
  std::vector<std::string> items(int id) {
    std::vector<std::string> texts;
    LRESULT count = SendDlgItemMessage(window, id, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char text[256];
      SendDlgItemMessage(window, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      texts.emplace_back(text);
    }
    return texts;
  }
  std::string pathLine() {
    char text[256];
    GetDlgItemText(window, kPath, text, sizeof text);
    return text;
  }
  // DlgDirList can write the pattern back into the path, so 128 bytes of capacity are reserved
  // before its buffer is passed.
  int list(std::string& path, int id, UINT attributes) {
    path.reserve(128);
    return DlgDirList(window, path.data(), id, kPath, attributes);
  }
  // Selects the item at index, lets DlgDirSelect fill the buffer and report whether the item is a
  // directory; "untouched" shows whether anything was written.
  std::string select(int id, int index, BOOL* isDirectory) {
    SendDlgItemMessage(window, id, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    char buffer[128] = "untouched";
    *isDirectory = DlgDirSelect(window, buffer, id);
    return buffer;
  }

  tl::testing::TempTree tree;
  HWND window = 0;
};

TEST_F(DlgDirTest, PlainFilesMatchingThePatternAndTheCurrentDirectoryMoves) {
  char path[128] = "c:\\SOUNDS\\*.WAV";
  // Drive letter, folder and pattern match regardless of case, and with no attributes only plain
  // files are listed: the dot file, the read-only file and the broken link are left out.
  ASSERT_NE(DlgDirList(window, path, kFiles, kPath, 0), 0);
  EXPECT_EQ(items(kFiles), (std::vector<std::string>{"beep.wav", "Song.WAV"}));
  EXPECT_STREQ(path, "*.WAV");  // the pattern is handed back
  // The path line and the current directory take the folder's spelling on disk, "Sounds", rather
  // than "SOUNDS".
  EXPECT_EQ(pathLine(), "C:\\Sounds");
  EXPECT_EQ(tl::kernel::currentDosDirectory(), "C:\\Sounds");

  char all[128] = "*.*";
  // With no folder given, the pattern applies to the current directory set by the call before, and
  // "*.*" also matches the name without an extension.
  ASSERT_NE(DlgDirList(window, all, kFiles, kPath, 0), 0);
  EXPECT_EQ(items(kFiles), (std::vector<std::string>{"beep.wav", "noext", "Song.WAV", "tune.mid"}));
}

TEST_F(DlgDirTest, OtherAttributesAddHiddenReadOnlyAndSystemEntries) {
  char path[128] = "C:\\Sounds\\*.wav";
  // These three attributes together add the dot file, the read-only file and the dangling link to
  // the plain files.
  ASSERT_NE(DlgDirList(window, path, kFiles, kPath, DDL_READONLY | DDL_HIDDEN | DDL_SYSTEM), 0);
  EXPECT_EQ(items(kFiles),
            (std::vector<std::string>{".hidden.wav", "beep.wav", "dangling.wav", "locked.wav", "Song.WAV"}));
}

TEST_F(DlgDirTest, DirectoriesAndDrivesInBrackets) {
  char path[128] = "C:\\Sounds\\*.*";
  // DDL_EXCLUSIVE leaves files out; drives show in lower case as "[-c-]", and ".." comes only
  // below a root; the dot folder .config is not listed.
  ASSERT_NE(DlgDirList(window, path, kDirs, kPath, DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY), 0);
  EXPECT_EQ(items(kDirs), (std::vector<std::string>{"[-c-]", "[-d-]", "[-q-]", "[..]", "[Sub]"}));

  char root[128] = "C:\\*.*";
  ASSERT_NE(DlgDirList(window, root, kDirs, kPath, DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY), 0);
  EXPECT_EQ(items(kDirs), (std::vector<std::string>{"[-c-]", "[-d-]", "[-q-]", "[Music]", "[Sounds]"}));
  EXPECT_EQ(pathLine(), "C:\\");
}

TEST_F(DlgDirTest, SelectionsLoseTheirBrackets) {
  char path[128] = "C:\\Sounds\\*.*";
  ASSERT_NE(DlgDirList(window, path, kDirs, kPath, DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY), 0);
  std::vector<std::string> shown = items(kDirs);
  struct Case {
    std::string item;
    std::string selected;
  } cases[] = {{"[-d-]", "d:"}, {"[..]", "..\\"}, {"[Sub]", "Sub\\"}};
  for (const Case& c : cases) {
    int index = static_cast<int>(std::find(shown.begin(), shown.end(), c.item) - shown.begin());
    BOOL isDirectory = FALSE;
    EXPECT_EQ(select(kDirs, index, &isDirectory), c.selected);
    EXPECT_TRUE(isDirectory);
  }
  char files[128] = "*.wav";
  ASSERT_NE(DlgDirList(window, files, kFiles, kPath, 0), 0);
  BOOL isDirectory = TRUE;
  EXPECT_EQ(select(kFiles, 0, &isDirectory), "beep.wav");
  EXPECT_FALSE(isDirectory);
}

// A relative ".." climbs from Sub back to Sounds; "d:" switches to the root of drive D, which
// holds no .wav files.
TEST_F(DlgDirTest, RelativeMovesAndDrives) {
  char into[128] = "C:\\Sounds\\Sub\\*.*";
  ASSERT_NE(DlgDirList(window, into, kFiles, kPath, 0), 0);
  char up[128] = "..\\*.wav";
  ASSERT_NE(DlgDirList(window, up, kFiles, kPath, 0), 0);
  EXPECT_EQ(pathLine(), "C:\\Sounds");
  char drive[128] = "d:*.wav";
  ASSERT_NE(DlgDirList(window, drive, kFiles, kPath, 0), 0);
  EXPECT_EQ(pathLine(), "D:\\");
  EXPECT_TRUE(items(kFiles).empty());
}

TEST_F(DlgDirTest, AnInvalidPathChangesNothing) {
  char start[128] = "C:\\Sounds\\*.wav";
  ASSERT_NE(DlgDirList(window, start, kFiles, kPath, 0), 0);
  // A missing folder, a mapped drive whose folder is absent, an unmapped drive and a file used as
  // a folder are each refused with 0, and the buffer, the list, the path line and the current
  // directory all stay as the first call left them.
  for (const char* bad : {"C:\\nothere\\*.wav", "q:*.wav", "x:*.wav", "C:\\Sounds\\Song.WAV\\*.*"}) {
    char path[128];
    std::strcpy(path, bad);
    EXPECT_EQ(DlgDirList(window, path, kFiles, kPath, 0), 0) << bad;
    EXPECT_STREQ(path, bad);
    EXPECT_EQ(items(kFiles), (std::vector<std::string>{"beep.wav", "Song.WAV"})) << bad;
    EXPECT_EQ(pathLine(), "C:\\Sounds") << bad;
    EXPECT_EQ(tl::kernel::currentDosDirectory(), "C:\\Sounds") << bad;
  }
}

TEST_F(DlgDirTest, ASelectionTooLongForTheBufferIsRefused) {
  std::string longName(140, 'n');
  tree.file("Sounds/" + longName);
  char path[128] = "C:\\Sounds\\n*";
  // "n*" matches the long name and "noext"; index 0 is the long name because "nn" sorts before
  // "no".
  ASSERT_NE(DlgDirList(window, path, kFiles, kPath, 0), 0);
  BOOL isDirectory = TRUE;
  // The 140-character name does not fit in select's 128-byte buffer, so DlgDirSelect writes an
  // empty string and returns FALSE.
  EXPECT_EQ(select(kFiles, 0, &isDirectory), "");
  EXPECT_FALSE(isDirectory);
}

// The player lists a folder's files and then, with "*.*", its directories and drives: one read of
// the folder serves both, and only that pair.
TEST_F(DlgDirTest, OneReadServesTheFileListingAndTheDirectoryListingAfterIt) {
  constexpr UINT kDirectories = DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY;
  struct Step {
    const char* path;
    int id;
    UINT attributes;
  };
  const Step files{"C:\\Sounds\\*.wav", kFiles, 0}, directories{"*.*", kDirs, kDirectories};
  const Step rootDirectories{"C:\\*.*", kDirs, kDirectories}, filesAgain{"*.mid", kFiles, 0};
  using Items = std::vector<std::string>;
  const Items soundsDirectories{"[-c-]", "[-d-]", "[-q-]", "[..]", "[Sub]"};
  const Items rootDirectoryItems{"[-c-]", "[-d-]", "[-q-]", "[Music]", "[Sounds]"};
  // A settle time of zero lets a folder's cached read be used at once, since every folder in the
  // tree was made just before the test.
  const auto noWait = std::chrono::milliseconds(0);
  struct Case {
    const char* name;
    std::chrono::milliseconds settle;
    std::vector<Step> steps;
    std::vector<int> reads;  // of each step
    Items directories;       // the directory list at the end
  };
  // Only a directory listing that directly follows a file listing of the same folder reuses its
  // read: a second directory listing, a second file listing and another folder's directories each
  // read again, and so does the pair when the folder changed within the default settle time.
  const Case cases[] = {
      {"files, then the directories of that folder", noWait, {files, directories}, {1, 0}, soundsDirectories},
      {"the directories twice: the second reads", noWait, {files, directories, directories}, {1, 0, 1},
       soundsDirectories},
      {"files twice", noWait, {files, filesAgain, directories}, {1, 1, 0}, soundsDirectories},
      {"another folder's directories", noWait, {files, rootDirectories}, {1, 1}, rootDirectoryItems},
      {"a folder changed within the settle time", tl::user::kDefaultFolderSettleTime, {files, directories}, {1, 1},
       soundsDirectories},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The settle time is a global setting that carries over between cases, so each case sets its
    // own.
    tl::user::setFolderSettleTime(c.settle);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      std::string path = c.steps[i].path;
      int before = folderReads;
      ASSERT_NE(list(path, c.steps[i].id, c.steps[i].attributes), 0) << i;
      // The difference in the counter over one step is the number of folder reads that step made.
      EXPECT_EQ(folderReads - before, c.reads[i]) << "step " << i;
    }
    EXPECT_EQ(items(kDirs), c.directories);
  }
  // Every case's last file listing was "*.wav" in Sounds, so the file list ends with those two
  // names.
  EXPECT_EQ(items(kFiles), (Items{"beep.wav", "Song.WAV"}));
}

// Waits for the clock that file times come from to pass the folder's last change, so that a change
// made now gives the folder a later time (a tick at most).
void waitPastLastChange(const std::string& folder) {
  // Busy-waits until the coarse real-time clock is strictly later than the folder's change time,
  // comparing seconds first and then nanoseconds.
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  timespec now{};
  do {
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  } while (now.tv_sec < info.st_ctim.tv_sec ||
           (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec <= info.st_ctim.tv_nsec));
}

TEST_F(DlgDirTest, AFolderChangedAfterItsFilesWereListedIsReadAgainForItsDirectories) {
  struct Case {
    const char* name;
    void (*change)(const tl::testing::TempTree& folders);
    std::vector<std::string> directories;
  };
  const Case cases[] = {
      {"a directory made", [](const tl::testing::TempTree& folders) { folders.dir("Sounds/New"); },
       {"[-c-]", "[-d-]", "[-q-]", "[..]", "[New]", "[Sub]"}},
      {"a directory renamed",
       [](const tl::testing::TempTree& folders) {
         ::rename(folders.path("Sounds/New").c_str(), folders.path("Sounds/Old").c_str());
       },
       {"[-c-]", "[-d-]", "[-q-]", "[..]", "[Old]", "[Sub]"}},
      {"a directory removed", [](const tl::testing::TempTree& folders) { ::rmdir(folders.path("Sounds/Old").c_str()); },
       {"[-c-]", "[-d-]", "[-q-]", "[..]", "[Sub]"}},
  };
  // With no settle time, only the folder's change between the two listings can cause the second
  // read.
  tl::user::setFolderSettleTime(std::chrono::milliseconds(0));
  // The cases run in order and build on each other: New is made, renamed to Old, then removed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Waiting first ensures the change below gives the folder a change time later than the one
    // seen by the file listing.
    waitPastLastChange(tree.path("Sounds"));
    char files[128] = "C:\\Sounds\\*.wav";
    ASSERT_NE(DlgDirList(window, files, kFiles, kPath, 0), 0);
    c.change(tree);
    char all[128] = "*.*";
    int before = folderReads;
    ASSERT_NE(DlgDirList(window, all, kDirs, kPath, DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY), 0);
    // Exactly one read is expected, and the list must show the folder as it is after the change.
    EXPECT_EQ(folderReads - before, 1);
    EXPECT_EQ(items(kDirs), c.directories);
  }
}

}  // namespace
