// The Creative Voice reader: crafted files through both passes, the format taken, the
// samples joined in the data block, the failures and what is left afterwards.
#include <gtest/gtest.h>

#include "sound/sound_platform.h"

using namespace soundtest;
using namespace testdata;

namespace {

// Drives the Creative Voice reader end to end through PlayVocFile, and in one test block by block
// through ReadVocBlock with its pass globals set by hand. VocBuilder crafts each file. play()
// writes the file and plays it. On success it compares the joined samples left in lpVocData and
// dwVocDataSize with the expected bytes, then WaveReset and runUntilBlocksDone hand the block
// back. Every case, success or failure, ends by checking that nothing is held, so the next row
// starts with a free device. Outcomes are read from the logged message boxes, beeps and wave-open
// events, and faults are armed per call and cleared after each row.
class VocTest : public SoundTest {
 protected:
  // Plays the file; on success checks the samples in the submitted block, then releases it.
  int play(const Bytes& file, const Bytes* expectedSamples = nullptr) {
    std::string name = writeFile("case.voc", file);
    // A result of 0 means playing started; every failure case below expects 1.
    int result = PlayVocFile(window(), name.data());
    if (result == 0) {
      EXPECT_EQ(countEvents("wave-write"), 1);
      if (expectedSamples) {
        // The sample globals are checked before WaveReset and the wait below, which release the
        // submitted block.
        EXPECT_EQ(dwVocDataSize, expectedSamples->size());
        EXPECT_EQ(Bytes(lpVocData, lpVocData + dwVocDataSize), *expectedSamples);
        // The device must be handed exactly the joined sample bytes, without any block heads from
        // the file.
        EXPECT_EQ(lastEvent("wave-write")["bytes"], expectedSamples->size());
      }
      // Reset returns the playing block at once, so runUntilBlocksDone need not wait for the whole
      // sound to play.
      WaveReset();
      runUntilBlocksDone();
    }
    // Runs on failure as well, so every error path is checked for leaked memory, files and
    // devices.
    expectNothingHeld();
    return result;
  }
  // These fields are only meaningful after a successful play has opened the device.
  Json format() { return lastEvent("wave-open"); }
};

// Joins byte runs in order to build the expected sample stream of several blocks.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) append(out, p);
  return out;
}

// Every row returns 1 with one error box, no beep and no device opened. Compressed packs get their
// own message. Files with no playable sample bytes at all, including zero-length Sound Data and
// Continue-only files, count as corrupt.
TEST_F(VocTest, FilesWithoutPlayableSamples) {
  // A bare header, cut to 10 bytes below for the file that is shorter than it.
  Bytes header = VocBuilder().bytes();
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  } cases[] = {
      {"terminator only", VocBuilder().terminator().bytes(), "Cannot access corrupt .voc file"},
      {"type 10 first", VocBuilder().typeOnly(10).soundData(165, 0, ramp(10)).bytes(),
       "Cannot access corrupt .voc file"},
      {"type 255 first", VocBuilder().typeOnly(255).soundData(165, 0, ramp(10)).bytes(),
       "Cannot access corrupt .voc file"},
      {"header only", VocBuilder().bytes(), "Cannot access corrupt .voc file"},
      {"empty file", Bytes{}, "Cannot access corrupt .voc file"},
      {"shorter than the header", Bytes(header.begin(), header.begin() + 10), "Cannot access corrupt .voc file"},
      {"all compressed",
       VocBuilder().soundData(165, 1, ramp(10)).extended(59732, 0, 1).soundData(0, 2, ramp(8)).terminator().bytes(),
       "Cannot access compressed .voc file"},
      {"Extended pack 0, Sound Data pack 1",
       VocBuilder().extended(59732, 0, 1).soundData(165, 1, ramp(8)).terminator().bytes(),
       "Cannot access compressed .voc file"},
      {"only skipped blocks",
       VocBuilder().skipped(3, {0x10, 0, 165}).skipped(5, {'h', 'i', 0}).skipped(9, ramp(30)).terminator().bytes(),
       "Cannot access corrupt .voc file"},
      {"length fields 0 and 1", VocBuilder().soundData(165, 0, {}, 0).soundData(165, 0, {}, 1).terminator().bytes(),
       "Cannot access corrupt .voc file"},
      {"samples only in Sound Continue blocks",
       VocBuilder().soundContinue(ramp(10)).soundContinue(ramp(5)).terminator().bytes(),
       "Cannot access corrupt .voc file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is cleared per row, so messages() holds only this row's box.
    clearLog();
    EXPECT_EQ(play(c.file), 1);
    EXPECT_EQ(messages(), (std::vector<MessageBoxEvent>{{c.message, "Error", 0x30}}));
    EXPECT_TRUE(beeps().empty());
    // The failure is found before any format is offered to the device.
    EXPECT_EQ(countEvents("wave-open"), 0);
  }
}

// A Sound Data time constant tc gives a rate of 1000000 / (256 - tc), truncated. For example, 165
// gives 1000000 / 91 = 10989, 131 gives 8000, 0 gives 3906 and 255 gives 1000000.
TEST_F(VocTest, TimeConstantsGiveTheSampleRate) {
  struct Case {
    uint8_t timeConstant;
    uint32_t rate;
  } cases[] = {{165, 10989}, {131, 8000}, {0, 3906}, {255, 1000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.timeConstant));
    // The lambda lets ASSERT_NE end only this row instead of the whole test.
    [&] {
      std::string name =
          writeFile("rate.voc", VocBuilder().soundData(c.timeConstant, 0, ramp(20)).terminator().bytes());
      VocFileHeader header;
      VocBlockInfo block{};
      HMMIO hmmio = mmioOpen(name.data(), NULL, MMIO_READ | MMIO_ALLOCBUF);
      ASSERT_NE(hmmio, 0);
      // ReadVocBlock keeps its pass and header state in globals that persist between files, so
      // they are reset by hand for a fresh counting pass.
      bVocCountingPass = TRUE;
      bVocHeaderRead = FALSE;
      dwVocDataSize = 0;
      // The first call also consumes the file header. The 20 samples are both the block's data
      // length and the running total.
      EXPECT_EQ(ReadVocBlock(&header, &block, hmmio), VOC_SOUND_BLOCK);
      EXPECT_EQ(block.dwSampleRate, c.rate);
      EXPECT_EQ(block.bMode, 0);
      EXPECT_EQ(block.dwDataLength, 20u);
      EXPECT_EQ(dwVocDataSize, 20u);
      // The terminator block ends the list.
      EXPECT_EQ(ReadVocBlock(&header, &block, hmmio), VOC_END_OF_BLOCKS);
      mmioClose(hmmio, 0);
    }();
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.timeConstant));
    [&] {
      clearLog();
      int result = play(VocBuilder().soundData(c.timeConstant, 0, ramp(20)).terminator().bytes());
      // Only the 255 row, at 1000000 per second, exceeds this bound. There the device refuses the
      // format and play fails with its box.
      if (c.rate > 384000) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(messages(),
                  (std::vector<MessageBoxEvent>{{"The waveform device can't play this format.", "Error", 0x30}}));
        return;
      }
      ASSERT_EQ(result, 0);
      EXPECT_EQ(format()["tag"], 1);
      EXPECT_EQ(format()["channels"], 1);
      EXPECT_EQ(format()["rate"], c.rate);
      // The format is mono 8-bit PCM, so bytes per second equal the rate and the alignment is 1.
      EXPECT_EQ(format()["avgbytes"], c.rate);
      EXPECT_EQ(format()["align"], 1);
      EXPECT_EQ(format()["bits"], 8);
    }();
  }
}

// The Extended block's 16-bit time constant and mode override the Sound Data block. 256000000 /
// (65536 - 59732) = 44107, and mode 1 (stereo) halves this to 22053. Two bytes per frame then give
// 44106 bytes per second.
TEST_F(VocTest, ExtendedBlockGivesRateAndChannels) {
  Bytes samples = ramp(40);
  // The Sound Data block's own time constant (131) has no effect.
  ASSERT_EQ(play(VocBuilder().extended(59732, 0, 1).soundData(131, 0, samples).terminator().bytes(), &samples), 0);
  EXPECT_EQ(format()["channels"], 2);
  EXPECT_EQ(format()["rate"], 22053);
  EXPECT_EQ(format()["avgbytes"], 44106);
  EXPECT_EQ(format()["align"], 2);
  EXPECT_EQ(format()["bits"], 8);
}

// The Extended block says pack 1 and mono, but the Sound Data block behind it says pack 0. That
// pack lets the file play, and mono leaves the rate unhalved at 44107.
TEST_F(VocTest, PackOfTheSoundDataBlockBehindExtendedGoverns) {
  Bytes samples = ramp(12);
  ASSERT_EQ(play(VocBuilder().extended(59732, 1, 0).soundData(165, 0, samples).terminator().bytes(), &samples), 0);
  EXPECT_EQ(format()["rate"], 44107);
  EXPECT_TRUE(messages().empty());
}

// The device gets, in file order, the samples of every pack-0 block and of continuations that
// follow a played block. The rate is that of the first block that sets a format, even one with no
// samples.
TEST_F(VocTest, SamplesOfPlayableBlocksAreJoinedInFileOrder) {
  // Distinct starting values let a dropped or misplaced run show in the comparison.
  Bytes a = ramp(30, 1), b = ramp(17, 50), c = ramp(9, 99), d = ramp(5, 200);
  // These samples are in a pack 3 block; neither they nor the continuation c behind it may reach
  // the output.
  Bytes compressed = ramp(11, 3);
  struct Case {
    const char* name;
    Bytes file;
    Bytes samples;
    uint32_t rate;
  } cases[] = {
      {"two rates play at the first", VocBuilder().soundData(165, 0, a).soundData(131, 0, b).terminator().bytes(),
       concat({a, b}), 10989},
      {"compressed block and its continuation passed over",
       VocBuilder()
           .soundData(165, 0, a)
           .soundData(165, 3, compressed)
           .soundContinue(c)
           .soundData(131, 0, b)
           .soundContinue(d)
           .terminator()
           .bytes(),
       concat({a, b, d}), 10989},
      {"continue adds its bytes behind", VocBuilder().soundData(131, 0, a).soundContinue(c).terminator().bytes(),
       concat({a, c}), 8000},
      {"length field 2 sets the format", VocBuilder().soundData(131, 0, {}).soundData(165, 0, a).terminator().bytes(),
       a, 8000},
      {"length fields 0 and 1 add nothing",
       VocBuilder().soundData(165, 0, {}, 0).soundData(165, 0, {}, 1).soundData(131, 0, a).terminator().bytes(), a,
       10989},
      {"silence, marker, text and repeat skipped",
       VocBuilder()
           .soundData(165, 0, a)
           .skipped(3, {0x10, 0, 165})
           .skipped(4, {1, 0})
           .skipped(5, {'h', 'i', 0})
           .skipped(6, {2, 0})
           .skipped(7, {})
           .skipped(9, ramp(24))
           .soundData(165, 0, b)
           .terminator()
           .bytes(),
       concat({a, b}), 10989},
      {"type 10 ends the list", VocBuilder().soundData(165, 0, a).typeOnly(10).soundData(165, 0, b).bytes(), a, 10989},
      {"wrong signature and first-block offset", VocBuilder("Not a voice file", 0x40).soundData(165, 0, a).bytes(), a,
       10989},
      {"no terminator", VocBuilder().soundData(165, 0, a).soundData(165, 0, b).bytes(), concat({a, b}), 10989},
      {"file ends inside a block head", VocBuilder().soundData(165, 0, a).raw({1, 40, 0}).bytes(), a, 10989},
      {"file ends inside an Extended block",
       VocBuilder().soundData(165, 0, a).extended(59732, 0, 1).raw({1, 9}).bytes(), a, 10989},
      {"file ends inside the samples", VocBuilder().soundData(165, 0, a).raw({1, 0x20, 0, 0, 131, 0}).raw(b).bytes(),
       concat({a, b}), 10989},
      {"file ends inside a skipped block", VocBuilder().soundData(165, 0, a).raw({5, 0xFF, 0xFF, 0xFF, 'x'}).bytes(), a,
       10989},
      {"huge length behind a compressed block",
       VocBuilder().soundData(165, 0, a).raw({1, 0xFF, 0xFF, 0xFF, 165, 4}).raw(c).bytes(), a, 10989},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    [&] {
      clearLog();
      // A failed ASSERT_EQ returns from the lambda, skipping only this row's rate and message
      // checks.
      ASSERT_EQ(play(k.file, &k.samples), 0);
      EXPECT_EQ(format()["rate"], k.rate);
      EXPECT_TRUE(messages().empty());
    }();
  }
}

// Three runs totalling 200000 bytes need length fields past 16 bits. They still arrive as one
// buffer in a single write, as play() checks.
TEST_F(VocTest, MoreThan64KBInThreeBlocksIsOneBlock) {
  Bytes a = ramp(70000, 1), b = ramp(65536, 2), c = ramp(64464, 3);
  Bytes all = concat({a, b, c});
  ASSERT_EQ(all.size(), 200000u);
  ASSERT_EQ(play(VocBuilder().soundData(165, 0, a).soundData(165, 0, b).soundContinue(c).terminator().bytes(), &all),
            0);
}

TEST_F(VocTest, PlaysOnceWhateverTheRepeatSetting) {
  // All-ones asks WAVE playing to loop; VOC playing must ignore it.
  dwWaveLoops = 0xFFFFFFFF;
  std::string name = writeFile("once.voc", VocBuilder().soundData(165, 0, ramp(100)).terminator().bytes());
  ASSERT_EQ(PlayVocFile(window(), name.data()), 0);
  EXPECT_EQ(lastEvent("wave-write")["loops"], 0);
  // Bits 4 and 8 are the begin- and end-loop flags of a wave header. With neither set, the block
  // plays once and finishes without a reset.
  EXPECT_EQ(lastEvent("wave-write")["flags"].get<int>() & 12, 0);
  runUntilBlocksDone();
  EXPECT_EQ(blocksDone(), 1);
  // Restored to 1 so later tests see the usual repeat setting.
  dwWaveLoops = 1;
  expectNothingHeld();
}

// Unlike the WAVE reader, this reader fails silently on a file it cannot open.
TEST_F(VocTest, MissingFileFailsWithoutAMessage) {
  std::string name = dosPath(dir() / "absent.voc");
  EXPECT_EQ(PlayVocFile(window(), name.data()), 1);
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(beeps().empty());
  expectNothingHeld();
}

// Each row fails the nth call of one platform function and expects 1 with the listed boxes. With
// andLater, every later call fails too, which gives three boxes for LocalAlloc.
TEST_F(VocTest, FailuresOfMemoryAndDevice) {
  struct Case {
    const char* operation;
    unsigned nth;
    bool andLater;
    std::vector<const char*> messages;
  } cases[] = {
      {"LocalAlloc", 1, false, {"Insufficient memory"}},
      {"LocalAlloc", 3, false, {"Insufficient memory"}},
      {"LocalAlloc", 1, true, {"Insufficient memory", "Insufficient memory", "Insufficient memory"}},
      {"LocalLock", 2, false, {"Insufficient memory"}},
      {"GlobalAlloc", 1, false, {"Insufficient memory"}},
      {"GlobalLock", 1, false, {"Insufficient memory"}},
      {"mmioOpen", 1, false, {}},
      // Header, type, length, time constant and pack of each pass, then the samples.
      {"mmioRead", 12, false, {"Cannot access corrupt .voc file"}},
      {"waveOutOpen", 1, false, {"The waveform device can't play this format."}},
      {"waveOutOpen", 2, false, {"Failed to open waveform output device."}},
      {"GlobalAlloc", 2, false, {"Not enough memory for header."}},
      {"waveOutPrepareHeader", 1, false, {"Unable to prepare wave header."}},
      {"waveOutWrite", 1, false, {"Failed to write block to device"}},
  };
  Bytes file = VocBuilder().soundData(165, 0, ramp(100)).terminator().bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + std::to_string(c.nth));
    clearLog();
    tl::runtime::armFault(c.operation, c.nth, c.andLater);
    EXPECT_EQ(play(file), 1);
    // Cleared right after the play, so the next row starts with no fault armed.
    tl::runtime::clearFaults();
    std::vector<MessageBoxEvent> expected;
    for (const char* m : c.messages) expected.push_back({m, "Error", 0x30});
    EXPECT_EQ(messages(), expected);
    EXPECT_TRUE(beeps().empty());
  }
  // A clean play after all fault rows shows none of them left memory or the device taken.
  clearLog();
  EXPECT_EQ(play(file), 0);
}

}  // namespace
