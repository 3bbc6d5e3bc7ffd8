/*
 * Checks a DOS-style C runtime and the player's command-line handling by feeding fixed inputs and
 * comparing the results with expected values. The first group covers _splitpath, rand, itoa,
 * getcwd and the Ansi/lstr string calls, which treat text as UTF-8. The getcwd test maps drive C
 * to a temporary tree and must call resetDrives at its end. The tl::crt tests cover
 * parseCommandLine and queuedPaths, which turns folders into their playable files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <string>

#include "kernel/dos_path.h"
#include "crt/command_line.h"
#include "kernel/temp_tree.h"

#include <windows.h>
#include <crt.h>

namespace {

// The extension starts at the last dot of the name, so SONG.MID.BAK splits into SONG.MID and .BAK,
// and a leading dot makes the whole name the extension. Either slash ends the directory, and a
// drive letter without a backslash leaves the directory empty.
TEST(SplitPath, FollowsDosRules) {
  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* fname;
    const char* ext;
  } cases[] = {
      {"C:\\DIR\\SONG.MID.BAK", "C:", "\\DIR\\", "SONG.MID", ".BAK"},
      {"NAME", "", "", "NAME", ""},
      {".WAV", "", "", "", ".WAV"},
      {"C:NAME", "C:", "", "NAME", ""},
      {"C:\\DIR.X\\NAME", "C:", "\\DIR.X\\", "NAME", ""},
      {"a/b\\c.d", "", "a/b\\", "c", ".d"},
      {"..\\", "", "..\\", "", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(c.path, drive, dir, fname, ext);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(fname, c.fname) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
  // Null output pointers are allowed: only the parts asked for are written.
  char fname[_MAX_FNAME];
  _splitpath("C:\\X\\ONLY.NAME", nullptr, nullptr, fname, nullptr);
  EXPECT_STREQ(fname, "ONLY");
}

// A 300-character directory does not fit _MAX_DIR, and the expected result is an empty directory
// and file name rather than a truncated one.
TEST(SplitPath, APartTooLongForItsBufferIsNotCut) {
  std::string path = "C:\\" + std::string(300, 'd') + "\\name.ext";
  char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
  _splitpath(path.c_str(), drive, dir, fname, ext);
  EXPECT_STREQ(dir, "");
  EXPECT_STREQ(fname, "");
}

// Seed 1 must give 41, 18467, 6334 in turn. The million draws after seed 12345 must hit every
// value from 0 to RAND_MAX_DOS.
TEST(Rand, GivesTheClassic15BitSequence) {
  srand(1);
  EXPECT_EQ(rand(), 41);
  EXPECT_EQ(rand(), 18467);
  EXPECT_EQ(rand(), 6334);
  srand(12345);
  std::vector<bool> seen(RAND_MAX_DOS + 1);
  for (int i = 0; i < 1000000; ++i) {
    int value = rand();
    ASSERT_GE(value, 0);
    ASSERT_LE(value, RAND_MAX_DOS);
    seen[static_cast<size_t>(value)] = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), RAND_MAX_DOS + 1);  // both ends included
}

TEST(Itoa, WritesInAnyRadix) {
  char buffer[40];
  EXPECT_STREQ(itoa(-1234, buffer, 10), "-1234");
  EXPECT_STREQ(itoa(255, buffer, 16), "ff");
  // A negative value in radix 16 appears as its 32-bit two's complement, so -1 gives ffffffff with
  // no sign.
  EXPECT_STREQ(itoa(-1, buffer, 16), "ffffffff");
  EXPECT_STREQ(itoa(0, buffer, 2), "0");
  // The value is written as -2147483647 - 1 because 2147483648 alone does not fit in an int.
  EXPECT_STREQ(itoa(-2147483647 - 1, buffer, 10), "-2147483648");
}

TEST(Getcwd, GivesTheDosFormWithABackslashOnlyAtARoot) {
  tl::testing::TempTree tree;
  tree.dir("Sounds");
  tl::kernel::setDriveTable({{'C', tree.root()}});
  char buffer[128];
  EXPECT_STREQ(getcwd(buffer, sizeof buffer), "C:\\");
  // The path is given in lower case, but getcwd returns the case found on disk, Sounds.
  ASSERT_TRUE(tl::kernel::setCurrentDosDirectory("c:\\sounds"));
  EXPECT_STREQ(getcwd(buffer, sizeof buffer), "C:\\Sounds");
  // "C:\Sounds" is 9 characters, so a 9-byte buffer lacks room for the terminator and a 10-byte
  // one fits.
  EXPECT_EQ(getcwd(buffer, 9), nullptr);  // no room for the zero
  EXPECT_STREQ(getcwd(buffer, 10), "C:\\Sounds");
  tl::kernel::resetDrives();
  // With no drives mapped, there is no current directory to report.
  EXPECT_EQ(getcwd(buffer, sizeof buffer), nullptr);
}

TEST(Strings, CaseChangesTouchOnlyAToZ) {
  // The UTF-8 bytes for é and É are above 0x7F and must pass unchanged. @ [ ` { sit next to the
  // letters in ASCII and must not shift either.
  char text[] = "Song \xc3\xa9t\xc3\x89 Z@[`{";
  EXPECT_STREQ(AnsiUpper(text), "SONG \xc3\xa9T\xc3\x89 Z@[`{");
  EXPECT_STREQ(AnsiLower(text), "song \xc3\xa9t\xc3\x89 z@[`{");
  // A character value in place of a pointer is converted and returned as a value, not
  // dereferenced.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(AnsiUpper(reinterpret_cast<LPSTR>(static_cast<uintptr_t>('q')))),
            static_cast<uintptr_t>('Q'));
  EXPECT_EQ(lstrcmpi("C:\\Sounds", "c:\\SOUNDS"), 0);
  EXPECT_LT(lstrcmpi("abc", "ABD"), 0);
  EXPECT_GT(lstrcmpi("abc", "AB"), 0);
  char buffer[32];
  lstrcpy(buffer, "c:\\");
  lstrcat(buffer, "song.wav");
  EXPECT_STREQ(buffer, "c:\\song.wav");
  EXPECT_EQ(lstrlen(buffer), 11);
  EXPECT_EQ(lstrlen(nullptr), 0);
}

TEST(Strings, NextAndPrevStepOverWholeUtf8Sequences) {
  const char text[] = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5z";  // a, e-acute, euro sign, musical note, z
  // These are the byte offsets where each character begins, for sequences of 1, 2, 3 and 4 bytes
  // followed by a final z.
  const int starts[] = {0, 1, 3, 6, 10, 11};
  for (int i = 0; i + 1 < 6; ++i) {
    EXPECT_EQ(AnsiNext(text + starts[i]), text + starts[i + 1]) << i;
    EXPECT_EQ(AnsiPrev(text, text + starts[i + 1]), text + starts[i]) << i;
  }
  EXPECT_EQ(AnsiNext(text + 11), text + 11);  // the end stays put
  EXPECT_EQ(AnsiPrev(text, text), text);
  const char stray[] = "a\x82\x82z";  // continuation bytes without a lead: one byte each
  EXPECT_EQ(AnsiPrev(stray, stray + 3), stray + 2);
  EXPECT_EQ(AnsiNext(stray + 1), stray + 2);
  const char cut[] = "\xe2\x82";  // a sequence cut short by the end
  // A truncated lead sequence stops at the terminator instead of stepping past it.
  EXPECT_EQ(AnsiNext(cut), cut + 2);
}

}  // namespace

namespace tl::crt {
namespace {

// In these cases, "--" ends option parsing. --enqueue counts wherever it appears. Help or version
// clears the names. An unknown option is refused only if it comes before any help or version
// option.
TEST(CommandLineOptions, ParseAsTheUsageSays) {
  using Names = std::vector<std::string>;
  struct Case {
    std::vector<const char*> arguments;  // after the program's name
    StartAction action;
    Names names;
  } cases[] = {
      {{}, StartAction::Play, {}},
      {{"a.wav", "b dir"}, StartAction::Play, {"a.wav", "b dir"}},
      {{"--enqueue", "a.wav", "b.wav"}, StartAction::Enqueue, {"a.wav", "b.wav"}},
      {{"a.wav", "--enqueue"}, StartAction::Enqueue, {"a.wav"}},
      {{"--", "--help", "-x.wav"}, StartAction::Play, {"--help", "-x.wav"}},
      {{"--enqueue", "--", "--version"}, StartAction::Enqueue, {"--version"}},
      {{"-"}, StartAction::Play, {"-"}},
      {{"a.wav", "--help"}, StartAction::Help, {}},
      {{"-h"}, StartAction::Help, {}},
      {{"--version", "--bogus"}, StartAction::Version, {}},
      {{"--bogus", "--help"}, StartAction::Refuse, {}},
      {{"-x"}, StartAction::Refuse, {}},
      {{"--enqueue=a.wav"}, StartAction::Refuse, {}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"tonlark"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string(argument) + " ";
    CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.names, c.names) << shown;
    // A refusal message is present exactly when the action is Refuse.
    EXPECT_EQ(line.refusal.empty(), c.action != StartAction::Refuse) << shown;
    if (c.action == StartAction::Refuse) {
      // The message must quote the offending argument, which is the first one in every refused
      // case.
      EXPECT_NE(line.refusal.find(c.arguments.front()), std::string::npos) << "names the option: " << line.refusal;
      EXPECT_EQ(line.refusal.find('\n'), std::string::npos) << "one line: " << line.refusal;
    }
  }
}

// Inside a folder, hidden files, subfolders (even one named x.wav) and non-playable files are
// skipped. b.WAV is still kept, so the extension reaches the predicate without its dot and in
// lower case.
TEST(CommandLineOptions, AFolderStandsForItsPlayableFilesInNameOrder) {
  tl::testing::TempTree tree;
  namespace fs = std::filesystem;
  const fs::path folder = tree.dir("songs");
  for (const char* file : {"b.WAV", "a.mid", "c.wav", ".hidden.wav", "notes.txt", "deeper/d.wav", "x.wav/e.wav"})
    tree.file("songs/" + std::string(file));
  auto playable = [](const std::string& extension) { return extension == "wav" || extension == "mid"; };
  const fs::path missing = tree.path("missing.wav");
  // Paths named directly are passed through even when missing or not playable.
  std::vector<std::string> paths = queuedPaths({missing.string(), folder.string(), (folder / "notes.txt").string()},
                                               playable);
  EXPECT_EQ(paths, (std::vector<std::string>{missing.string(), (folder / "a.mid").string(),
                                             (folder / "b.WAV").string(), (folder / "c.wav").string(),
                                             (folder / "notes.txt").string()}))
      << "a missing file or a file named by itself is the player's to judge";
}

}  // namespace
}  // namespace tl::crt
