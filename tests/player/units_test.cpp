// The player's pure helpers, in-process: classification, random index, names and patterns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "player/player.h"

namespace {

TEST(ClassifyFile, GoesByTheLastExtensionOnlyAndMatchesSubstrings) {
  struct Case {
    const char* path;
    int kind;
  };
  const Case cases[] = {
      {"c:\\sounds\\a.WAV", FK_WAVE},
      {"c:\\sounds\\a.Wave", FK_WAVE},
      {"song.wav", FK_WAVE},
      {"c:\\s\\x.midi", FK_MIDI},
      {"x.MID", FK_MIDI},
      {"c:\\s\\song.mid.bak", FK_OTHER},
      {"c:\\s\\noextension", FK_OTHER},
      {"c:\\dir.wav\\name", FK_OTHER},
      {"c:\\s\\voice.VOC", FK_VOC},
      {"c:\\s\\x.wavoc", FK_VOC},
      {"x.ogg", FK_OTHER},
      {"", FK_OTHER},
      {"c:\\s\\trailingdot.", FK_OTHER},
      {"c:\\a.mid\\b.wav", FK_WAVE},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyFile(c.path), c.kind) << c.path;
}

TEST(RandomIndex, ScalesDrawsAndWrapsTheTopDrawToTheFirstEntry) {
  struct Case {
    int entries;
    int draw;
    int index;
  };
  // The cases fit entries*draw/32767 rounded down: 3 entries, draw 10923 gives 32769/32767, so
  // index 1. Only the top draw 32767 would reach entries itself, and it wraps to 0.
  const Case cases[] = {
      {3, 32767, 0},        {3, 0, 0},         {3, 32766, 2}, {3, 10923, 1}, {1, 32766, 0}, {10000, 16384, 5000},
      {10000, 32766, 9999}, {10000, 32767, 0}, {2, 16383, 0}, {2, 16384, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaleRandomDraw(c.entries, c.draw), c.index) << c.entries << " entries, draw " << c.draw;
  // Whatever the draw, the index stays in 0..6 for 7 entries.
  for (int i = 0; i < 200; ++i) {
    int index = RandomIndex(7);
    EXPECT_GE(index, 0);
    EXPECT_LT(index, 7);
  }
}

TEST(TakeDefaultExtension, TakesTheTextFromTheFirstDotUnlessItHasWildcards) {
  struct Case {
    const char* spec;
    const char* result;
  };
  const Case cases[] = {
      {"*.wav", ".wav"}, {"*.mid", ".mid"},       {"*.*", ".txt"},   {"song", ".txt"},
      {"a.b*", ".txt"},  {"x.tar.gz", ".tar.gz"}, {"*.w?v", ".txt"}, {"a*b.voc", ".voc"},
  };
  for (const Case& c : cases) {
    // Starting from ".txt" shows which specs leave the destination untouched: no dot, or a
    // wildcard after the first dot.
    char dest[16] = ".txt";
    TakeDefaultExtension(dest, c.spec);
    EXPECT_STREQ(dest, c.result) << c.spec;
  }
}

TEST(SplitDirAndSpec, SplitsAfterTheLastColonOrBackslash) {
  struct Case {
    const char* input;
    const char* dir;
    const char* spec;
  };
  const Case cases[] = {
      {"c:\\music\\*.mid", "c:\\music\\", "*.mid"},
      {"*.wav", "", "*.wav"},
      {"c:*.wav", "c:", "*.wav"},
      {"\\*.voc", "\\", "*.voc"},
      {"..\\*.wav", "..\\", "*.wav"},
      {"c:\\", "c:\\", ""},
      {"\xC3\xBC\\*.x", "\xC3\xBC\\", "*.x"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // Starting from "junk" proves both outputs are written even when empty. The directory keeps
    // its trailing separator.
    char dir[128] = "junk";
    char spec[128] = "junk";
    SplitDirAndSpec(dir, spec, c.input);
    EXPECT_STREQ(dir, c.dir) << c.input;
    EXPECT_STREQ(spec, c.spec) << c.input;
  }
}

TEST(AddDefaultExtension, AddsOnlyWhenNoDotAppearsAnywhere) {
  struct Case {
    const char* name;
    const char* result;
  };
  const Case cases[] = {
      {"song", "song.wav"},
      {"song.mid", "song.mid"},
      {"c:\\a.b\\song", "c:\\a.b\\song"},
      {"song.", "song."},
  };
  for (const Case& c : cases) {
    // The spare room holds the appended extension. A dot anywhere, even in a directory or at the
    // end, blocks the append.
    char name[128];
    std::strcpy(name, c.name);
    AddDefaultExtension(name, ".wav");
    EXPECT_STREQ(name, c.result) << c.name;
  }
}

}  // namespace
