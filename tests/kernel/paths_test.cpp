/*
 * Checks how DOS paths map onto host directories through a drive table. Components are looked up
 * without regard to case, preferring an exact match, `..` stops at a drive root, and each drive
 * keeps its own current directory. It also checks the reverse mapping from host paths, the parsing
 * of drive specs and DOS wildcard matching. The fixture builds a temporary tree in which "Sounds"
 * and "sounds" differ only in case. It maps C to the tree's root, D to Music and E to a folder
 * that is never created, and resets the drive table afterwards.
 */
#include <gtest/gtest.h>

#include "kernel/dos_path.h"
#include "kernel/temp_tree.h"

namespace tl::kernel {
namespace {

class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.file("Sounds/Song.WAV");
    tree.file("sounds/lower.wav");
    tree.file("Music/a.mid");
    tree.file("Dir.X/name");
    // E's root does not exist, so the drive can be listed but never entered.
    setDriveTable({{'C', tree.root()}, {'D', tree.path("Music")}, {'E', tree.path("missing")}});
  }
  void TearDown() override { resetDrives(); }

  testing::TempTree tree;
};

TEST_F(DrivesTest, ResolvesComponentsWithoutRegardToCaseExactMatchFirst) {
  // In "c:/SOUNDS/SONG.wav" both folders match, and "Sounds" wins because 'S' (0x53) sorts before
  // 's' (0x73).
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\Sounds\\Song.WAV", tree.path("Sounds/Song.WAV")},
      {"C:\\sounds\\lower.wav", tree.path("sounds/lower.wav")},
      {"c:/SOUNDS/SONG.wav", tree.path("Sounds/Song.WAV")},  // two candidates: the first in byte order
      {"C:\\MUSIC\\A.MID", tree.path("Music/a.mid")},
      {"C:\\Music\\new.mid", tree.path("Music/new.mid")},  // the last component need not exist
      {"C:\\dir.x\\NAME", tree.path("Dir.X/name")},
      {"C:\\..\\..\\Music", tree.path("Music")},  // `..` stops at the root
      {"C:\\Music\\.\\..\\Sounds\\", tree.path("Sounds")},
      {"D:..\\..\\A.MID", tree.path("Music/a.mid")},
      {"C:\\", tree.root()},
      {"D:\\", tree.path("Music")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveDosPath(c.dos), c.host) << c.dos;
  }
}

TEST_F(DrivesTest, RefusesWhatCannotNameAnything) {
  // Q is unmapped, "nothere" is a missing middle component, a.mid is a file used as a directory,
  // and 1 is not a letter.
  for (const char* dos : {"Q:\\x", "C:\\nothere\\x", "C:\\Music\\a.mid\\x", "1:\\x"}) {
    EXPECT_FALSE(resolveDosPath(dos).has_value()) << dos;
  }
  // The six-byte view holds an embedded NUL, which must be refused rather than cut short.
  EXPECT_FALSE(resolveDosPath(std::string_view("C:\\a\0b", 6)).has_value());
}

TEST_F(DrivesTest, RelativePathsUseTheCurrentDirectoryOfTheirDrive) {
  ASSERT_TRUE(setCurrentDosDirectory("c:\\MUSIC"));
  EXPECT_EQ(currentDrive(), 'C');
  // The current directory is stored with the host's spelling, "Music", not the spelling that was
  // passed in.
  EXPECT_EQ(currentDosDirectory(), "C:\\Music");
  EXPECT_EQ(resolveDosPath("A.MID"), tree.path("Music/a.mid"));
  EXPECT_EQ(resolveDosPath("..\\Sounds"), tree.path("Sounds"));
  EXPECT_EQ(resolveDosPath("\\Sounds"), tree.path("Sounds"));
  EXPECT_EQ(fullDosPath("a.mid"), "C:\\Music\\a.mid");

  ASSERT_TRUE(setCurrentDosDirectory("D:"));
  EXPECT_EQ(currentDosDirectory(), "D:\\");
  EXPECT_EQ(currentDirectoryOf('C'), "\\Music");  // each drive keeps its own
  // A drive-relative path uses C's own current directory even while D is current.
  EXPECT_EQ(resolveDosPath("C:a.mid"), tree.path("Music/a.mid"));
  ASSERT_TRUE(setCurrentDosDirectory("C:"));
  EXPECT_EQ(currentDosDirectory(), "C:\\Music");
}

TEST_F(DrivesTest, AFailedChangeOfDirectoryChangesNothing) {
  ASSERT_TRUE(setCurrentDosDirectory("C:\\Sounds"));
  // "E:" fails because E's root is missing, even though the letter is mapped.
  for (const char* dos : {"C:\\nothere", "C:\\Music\\a.mid", "E:", "E:\\", "Q:"}) {
    EXPECT_FALSE(setCurrentDosDirectory(dos)) << dos;
    EXPECT_EQ(currentDosDirectory(), "C:\\Sounds") << dos;
  }
  EXPECT_FALSE(setCurrentDrive('Q'));
  EXPECT_EQ(currentDrive(), 'C');
}

TEST_F(DrivesTest, UnreadableDrivesAreStillListed) {
  EXPECT_EQ(driveLetters(), (std::vector<char>{'C', 'D', 'E'}));
  // driveRoot accepts a lowercase letter.
  EXPECT_EQ(driveRoot('e'), tree.path("missing"));
}

TEST_F(DrivesTest, HostPathsBecomeDosPathsThroughTheClosestDrive) {
  // Music/a.mid lies under both C and D. D's root is deeper, so D gives the shorter DOS path
  // "D:\a.mid".
  EXPECT_EQ(dosPathForHost(tree.path("Music/a.mid")), "D:\\a.mid");
  EXPECT_EQ(dosPathForHost(tree.path("Music")), "D:\\");
  EXPECT_EQ(dosPathForHost(tree.path("Sounds/Song.WAV")), "C:\\Sounds\\Song.WAV");
  // The host path is normalised (`..`, doubled slash) before it is matched against roots.
  EXPECT_EQ(dosPathForHost(tree.path("Sounds/../Dir.X//name")), "C:\\Dir.X\\name");
  // A sibling whose name merely begins with the root's text is not inside the root.
  EXPECT_EQ(dosPathForHost(tree.root() + "-elsewhere/x"), std::nullopt);
  for (const char* relative : {"Sounds/Song.WAV", "Music/a.mid", "Dir.X/name"}) {
    std::optional<std::string> dos = dosPathForHost(tree.path(relative));
    ASSERT_TRUE(dos) << relative;
    // Each DOS path produced here resolves back to the same host path.
    EXPECT_EQ(resolveDosPath(*dos), tree.path(relative)) << *dos;
  }
}

TEST_F(DrivesTest, AHostNameWithABackslashHasNoDosPath) {
  tree.file("back\\slash");
  // A backslash is the DOS separator, so no DOS path can name this file.
  EXPECT_EQ(dosPathForHost(tree.path("back\\slash")), std::nullopt);
}

TEST(DriveSpec, ParsesLettersAndRefusesMalformedSpecs) {
  // Letters are uppercased, a trailing slash is dropped from the root, and a trailing ';' is
  // allowed.
  auto drives = parseDriveSpec("c=/home/me;D=/mnt/music/;");
  ASSERT_TRUE(drives);
  ASSERT_EQ(drives->size(), 2u);
  EXPECT_EQ((*drives)[0].letter, 'C');
  EXPECT_EQ((*drives)[0].root, "/home/me");
  EXPECT_EQ((*drives)[1].root, "/mnt/music");
  // These are refused: a colon instead of '=', a relative root, two letters, a digit, and no
  // letter at all.
  for (const char* bad : {"C:/x", "C=relative", "CD=/x", "1=/x", "=/x"}) {
    EXPECT_FALSE(parseDriveSpec(bad)) << bad;
  }
}

// Matching ignores case. "*." matches only names with no dot, and "s?ng" needs exactly one
// character in place of '?'.
TEST(DosPattern, MatchesAsDosDid) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"SONG.WAV", "*.wav", true},
      {"song.wav.bak", "*.wav", false},
      {"README", "*.*", true},
      {"a.b.wav", "*.WAV", true},
      {"song.mid", "s?ng.*", true},
      {"sng.mid", "s?ng.*", false},
      {"README", "*.", true},
      {"read.me", "*.", false},
      {"x", "*", true},
      {"abc", "a*c*", true},
      {"ab", "a?c", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesDosPattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
  }
}

}  // namespace
}  // namespace tl::kernel
