/*
 * Tests the profile (INI) calls against files in a temporary windows directory installed in the
 * runtime config. Covered are case-insensitive lookup, trimming and quote removal, listing of
 * sections and keys with double-NUL endings, and writes held in memory until a flush or a read of
 * the same file lands them together. It also checks edits that keep every other line, refusal of
 * text that would break the file, symbolic links, DOS paths, two concurrent writers and win.ini.
 * SetUp installs the config and drops pending writes, TearDown restores the saved config, and
 * fileText flushes before reading the disk.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/runtime_config.h"
#include "kernel/dos_path.h"
#include "kernel/profile_writes.h"
#include "kernel/temp_tree.h"

#include <windows.h>

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = tl::runtime::runtimeConfig();
    tl::runtime::RuntimeConfig config = saved;
    config.windowsDir = tree.path("windows");
    tl::runtime::setRuntimeConfig(config);
    // Dropping writes left pending by an earlier test keeps them from landing in this test's file.
    tl::kernel::discardProfileWrites();
  }
  void TearDown() override { tl::runtime::setRuntimeConfig(saved); }

  // Writes are kept until the file is flushed (Windows' own call) or read through the API.
  static bool flush(const char* file = "test.ini") { return WritePrivateProfileString(nullptr, nullptr, nullptr, file); }

  std::string get(const char* section, const char* key, const char* fallback = "dflt", int size = 128) {
    // Pre-filling with '#' makes a missing terminator visible, and the returned length must equal
    // strlen of the result.
    std::string buffer(static_cast<size_t>(size), '#');
    int length = GetPrivateProfileString(section, key, fallback, buffer.data(), size, "test.ini");
    EXPECT_EQ(length, static_cast<int>(std::strlen(buffer.c_str())));
    return buffer.c_str();
  }
  std::string fileText() {
    EXPECT_TRUE(flush());
    return tree.read("windows/test.ini");
  }

  tl::testing::TempTree tree;
  tl::runtime::RuntimeConfig saved;
};

TEST_F(ProfileTest, ReadsValuesAsWindowsDoes) {
  // Spaces around keys and values are trimmed, and the surrounding quotes are removed from quoted
  // values. A CRLF header "[ other ]" still names "other", and a second section of the same name
  // is never read.
  tree.file("windows/test.ini",
            "; comment=not a key\n"
            "[Tonlark]\n"
            "SoundDir = C:\\Sounds  \n"
            "loop=\t12abc\n"
            "random=abc\n"
            "empty=\n"
            "quoted=\" padded \"\n"
            "junk line without equals\n"
            "[ other ]\r\n"
            "SoundDir=other\r\n"
            "[Tonlark]\n"
            "late=second section of the same name is not read\n");
  struct Case {
    const char* section;
    const char* key;
    std::string value;
  } cases[] = {
      {"tonlark", "sounddir", "C:\\Sounds"}, {"TONLARK", "SOUNDDIR", "C:\\Sounds"}, {"Tonlark", "empty", ""},
      {"Tonlark", "quoted", " padded "},     {"other", "SoundDir", "other"},        {"Tonlark", "missing", "dflt"},
      {"missing", "sounddir", "dflt"},       {"Tonlark", "late", "dflt"},           {"Tonlark", "; comment", "dflt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get(c.section, c.key), c.value) << c.section << "/" << c.key;
  }
  // "\t12abc" yields 12 from its leading digits.
  EXPECT_EQ(GetPrivateProfileInt("tonlark", "LOOP", 7, "test.ini"), 12u);
  // A present value with no digits gives 0, not the default.
  EXPECT_EQ(GetPrivateProfileInt("Tonlark", "random", 7, "test.ini"), 0u);  // present, no digits
  EXPECT_EQ(GetPrivateProfileInt("Tonlark", "empty", 7, "test.ini"), 0u);
  EXPECT_EQ(GetPrivateProfileInt("Tonlark", "absent", 7, "test.ini"), 7u);
  EXPECT_EQ(GetPrivateProfileInt("Tonlark", "absent", 7, "nofile.ini"), 7u);
}

TEST_F(ProfileTest, DefaultsLoseTrailingBlanksAndTooLongTextIsNotCut) {
  // The default loses its trailing blanks, and a null default reads as empty.
  EXPECT_EQ(get("s", "k", "value  "), "value");
  EXPECT_EQ(get("s", "k", nullptr), "");
  tree.file("windows/test.ini", "[s]\nk=C:\\A\\LONG\\PATH\n");
  // "C:\A\LONG\PATH" is 14 characters plus NUL, which does not fit in 8, so the default is
  // returned. The 10-character default in the next case does not fit either, so the result is
  // empty.
  EXPECT_EQ(get("s", "k", "dflt", 8), "dflt");  // the value does not fit: the default instead
  EXPECT_EQ(get("s", "k", "C:\\toolong", 8), "");
  EXPECT_EQ(get("s", "k", "dflt", 16), "C:\\A\\LONG\\PATH");
}

TEST_F(ProfileTest, ListsSectionsAndKeys) {
  tree.file("windows/test.ini", "[one]\na=1\nB=2\na=3\n[two]\n[ONE]\nc=4\n");
  char buffer[64];
  // Duplicate keys are listed once, and keys of the later [ONE] section are not listed.
  int length = GetPrivateProfileString("one", nullptr, "", buffer, sizeof buffer, "test.ini");
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(length) + 1), std::string("a\0B\0", 5));
  length = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, "test.ini");
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(length) + 1), std::string("one\0two\0", 9));
  // Too small: cut as Windows does, always ending with two zeros, never writing past the end.
  char small[8];
  std::memset(small, '#', sizeof small);
  // With room for 7 bytes the result is "one\0t\0\0", and the return of 5 counts neither final
  // zero. The eighth byte keeps its '#'.
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", small, 7, "test.ini"), 5);
  EXPECT_EQ(std::string(small, 8), std::string("one\0t\0\0#", 8));
}

TEST_F(ProfileTest, WritesCreateTheDirectoryFileAndSection) {
  ASSERT_TRUE(WritePrivateProfileString("Tonlark", "sounddir", "C:\\Sounds", "test.ini"));
  EXPECT_EQ(fileText(), "[Tonlark]\nsounddir=C:\\Sounds\n");
  ASSERT_TRUE(WritePrivateProfileString("Tonlark", "loop", "1", "test.ini"));
  ASSERT_TRUE(WritePrivateProfileString("Other", "x", "y", "TEST.INI"));  // the same file
  // The new section is appended after a blank line, and "TEST.INI" names the same file.
  EXPECT_EQ(fileText(), "[Tonlark]\nsounddir=C:\\Sounds\nloop=1\n\n[Other]\nx=y\n");
}

TEST_F(ProfileTest, WritesAreKeptUntilTheFileIsFlushedOrReadAndThenLandTogether) {
  struct Landing {
    const char* name;
    void (*land)();
  } landings[] = {
      {"the flush call", [] { EXPECT_TRUE(flush("TEST.INI")); }},
      {"a read of the file", [] { EXPECT_EQ(GetPrivateProfileInt("a", "j", 0, "test.ini"), 3u); }},
      {"the flush before the program exits", [] { EXPECT_TRUE(tl::kernel::flushProfileWrites()); }},
  };
  for (const Landing& landing : landings) {
    SCOPED_TRACE(landing.name);
    tree.file("windows/test.ini", "[a]\nk=1\n[b]\nx=1\n");
    ASSERT_TRUE(WritePrivateProfileString("a", "k", "2", "test.ini"));
    ASSERT_TRUE(WritePrivateProfileString("a", "j", "3", "test.ini"));
    // A null key here deletes section [b] when the writes land.
    ASSERT_TRUE(WritePrivateProfileString("b", nullptr, nullptr, "test.ini"));
    ASSERT_TRUE(WritePrivateProfileString("other", "x", "1", "other.ini"));  // kept for its own file
    // Before landing, the disk is untouched. The pending write for other.ini must not affect this
    // file.
    EXPECT_EQ(tree.read("windows/test.ini"), "[a]\nk=1\n[b]\nx=1\n");
    landing.land();
    EXPECT_EQ(tree.read("windows/test.ini"), "[a]\nk=2\nj=3\n");
    tl::kernel::discardProfileWrites();
  }
  // A file not yet on disk, written under two spellings of its name, is one file.
  std::filesystem::remove(tree.path("windows/test.ini"));
  ASSERT_TRUE(WritePrivateProfileString("a", "k", "1", "test.ini"));
  ASSERT_TRUE(WritePrivateProfileString("a", "j", "2", "TEST.INI"));
  // Two spellings of a file not yet on disk collapse into one file, created under the first
  // spelling.
  EXPECT_EQ(fileText(), "[a]\nk=1\nj=2\n");
  EXPECT_FALSE(std::filesystem::exists(tree.path("windows/TEST.INI")));
}

TEST_F(ProfileTest, WritesKeepEveryOtherLineInPlace) {
  const std::string original =
      "; settings\n"
      "[Tonlark]\n"
      "SoundDir=C:\\OLD\n"
      "; keep me\n"
      "not ini at all \x01\xff\xfe\n"
      "loop=0\n"
      "\n"
      "[Other]\n"
      "x=1\n";
  tree.file("windows/test.ini", original);
  ASSERT_TRUE(WritePrivateProfileString("tonlark", "sounddir", "C:\\NEW", "test.ini"));
  ASSERT_TRUE(WritePrivateProfileString("TONLARK", "random", "1", "test.ini"));
  // Only the changed line is rewritten, and it keeps its key spelling "SoundDir". The new key is
  // placed after the section's last key, before the blank line, and comments and non-INI bytes
  // stay as they were.
  EXPECT_EQ(fileText(),
            "; settings\n"
            "[Tonlark]\n"
            "SoundDir=C:\\NEW\n"
            "; keep me\n"
            "not ini at all \x01\xff\xfe\n"
            "loop=0\n"
            "random=1\n"
            "\n"
            "[Other]\n"
            "x=1\n");
}

TEST_F(ProfileTest, NullKeyDeletesTheSectionNullStringTheKey) {
  tree.file("windows/test.ini", "[a]\nk=1\nj=2\n[b]\nk=3\n");
  // A null value deletes the key, matched without regard to case.
  ASSERT_TRUE(WritePrivateProfileString("a", "K", nullptr, "test.ini"));
  EXPECT_EQ(fileText(), "[a]\nj=2\n[b]\nk=3\n");
  ASSERT_TRUE(WritePrivateProfileString("A", nullptr, nullptr, "test.ini"));
  EXPECT_EQ(fileText(), "[b]\nk=3\n");
  // Deleting in an absent section succeeds and changes nothing.
  ASSERT_TRUE(WritePrivateProfileString("gone", "k", nullptr, "test.ini"));
  EXPECT_EQ(fileText(), "[b]\nk=3\n");
}

TEST_F(ProfileTest, RefusesTextThatWouldBreakTheFile) {
  tree.file("windows/test.ini", "[a]\nk=1\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {{"a", "k", "1\n[evil]"}, {"a", "k\nx", "1"}, {"a]", "k", "1"}, {"a", "k=x", "1"}, {"", "k", "1"}};
  for (const Case& c : cases) {
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, "test.ini")) << c.section << c.key << c.value;
  }
  EXPECT_EQ(fileText(), "[a]\nk=1\n");
}

TEST_F(ProfileTest, AFileThatCannotBeReadIsNeverReplaced) {
  // Mode 0200 makes the file unreadable, so the write is refused instead of replacing content it
  // could not see. Root can read it anyway, so the test is skipped for root.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  std::string path = tree.file("windows/test.ini", "[a]\nk=1\n");
  ::chmod(path.c_str(), 0200);
  EXPECT_FALSE(WritePrivateProfileString("a", "k", "2", "test.ini"));
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(fileText(), "[a]\nk=1\n");
}

TEST_F(ProfileTest, ASymbolicLinkStaysALinkToTheReplacedFile) {
  tree.file("elsewhere/real.ini", "[a]\nk=1\n");
  tree.dir("windows");
  ASSERT_EQ(::symlink(tree.path("elsewhere/real.ini").c_str(), tree.path("windows/test.ini").c_str()), 0);
  ASSERT_TRUE(WritePrivateProfileString("a", "k", "2", "test.ini"));
  ASSERT_TRUE(flush());
  EXPECT_TRUE(std::filesystem::is_symlink(tree.path("windows/test.ini")));
  // The write reaches the link's target, and the link itself remains a link.
  EXPECT_EQ(tree.read("elsewhere/real.ini"), "[a]\nk=2\n");
}

TEST_F(ProfileTest, FilesWithADirectoryAreDosPaths) {
  tl::kernel::setDriveTable({{'C', tree.root()}});
  tree.file("Conf/My.ini", "[s]\nk=v\n");
  char buffer[16];
  // A name with a directory is resolved through the drive table, without regard to case. The drive
  // table is reset at the end because the fixture does not reset it.
  GetPrivateProfileString("s", "k", "", buffer, sizeof buffer, "c:\\conf\\MY.INI");
  EXPECT_STREQ(buffer, "v");
  ASSERT_TRUE(WritePrivateProfileString("s", "k", "w", "C:\\CONF\\my.ini"));
  ASSERT_TRUE(flush("c:\\conf\\MY.INI"));
  EXPECT_EQ(tree.read("Conf/My.ini"), "[s]\nk=w\n");
  tl::kernel::resetDrives();
}

TEST_F(ProfileTest, TwoProcessesWritingTheSameFileLoseNothing) {
  constexpr int kKeys = 40;
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = ::fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      bool ok = true;
      for (int i = 0; i < kKeys; ++i) {
        std::string key = "p" + std::to_string(child) + "k" + std::to_string(i);
        ok = WritePrivateProfileString(child == 0 ? "first" : "second", key.c_str(), key.c_str(), "test.ini") && ok;
        // Each flush must keep keys that the other process flushed in between, or a key is lost.
        ok = flush() && ok;  // each key a replacement of its own, interleaved with the other process's
      }
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int child = 0; child < 2; ++child) {
    for (int i = 0; i < kKeys; ++i) {
      std::string key = "p" + std::to_string(child) + "k" + std::to_string(i);
      EXPECT_EQ(get(child == 0 ? "first" : "second", key.c_str()), key);
    }
  }
  std::string text = fileText();
  // 80 key lines, two section headers and one blank line make 83 newlines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * kKeys + 3);  // two headers, one blank line
}

TEST_F(ProfileTest, WinIniAndTheWindowsDirectory) {
  tree.file("windows/win.ini", "[mci extensions]\nmid=sequencer\n");
  char buffer[32];
  // win.ini is read from the windows directory, the section name is matched without regard to
  // case, and 9 is the length of "sequencer".
  EXPECT_EQ(GetProfileString("MCI Extensions", "MID", "", buffer, sizeof buffer), 9);
  EXPECT_STREQ(buffer, "sequencer");
  tl::kernel::setDriveTable({{'C', tree.root()}});
  // The windows directory is reported as a DOS path through drive C: "C:\windows" is 10
  // characters.
  EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "C:\\windows");
  // When the buffer is too small, the result is the size needed, 10 + 1 for the terminator.
  EXPECT_EQ(GetWindowsDirectory(buffer, 5), 11u);  // the size needed
  tl::kernel::resetDrives();
}

}  // namespace
