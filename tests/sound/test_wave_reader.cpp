// The WAVE reader and the waveform block: every failure row with its message and beep,
// and nothing left behind; the playing block released by MM_WOM_DONE.
#include <gtest/gtest.h>

#include "sound/sound_platform.h"

using namespace soundtest;
using namespace testdata;

namespace {

// Plays crafted and faulted WAVE files through PlayWaveFile and reads each outcome from the logged
// message boxes, beeps and wave events. fileCases builds malformed files from riffWave, chunk and
// pcmFormat; a third argument to chunk gives a declared size that differs from the bytes supplied.
// kFaultCases fails one platform call at a time on the good file, which goodWave builds as mono
// 8-bit ramp samples at 11025 per second. Every failure must leave nothing held. The fault rows
// then play again to show the device was freed. The remaining tests follow a good file through
// playing, looping, pausing, resetting and calls on a closed handle.
Bytes goodWave(size_t samples = 64) { return riffWave({fmtChunk(1, 11025, 8), chunk("data", ramp(samples))}); }

struct FileCase {
  const char* name;
  Bytes file;
  const char* message;
  bool beep;
};

// Makes gtest print the row name rather than a byte dump when a parameter fails.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// Format records are cut with resize to reach the size checks. 13 bytes fails for any tag and 15
// fails for PCM. A 14-byte record with tag 7 passes those checks and is refused by the device
// instead.
std::vector<FileCase> fileCases() {
  Bytes nonPcm14 = pcmFormat(2, 44100, 0, 0x0055);
  nonPcm14.resize(13);
  Bytes pcm15 = pcmFormat(1, 11025, 8);
  pcm15.resize(15);
  Bytes hugeFormat = pcmFormat(1, 11025, 8);
  Bytes unplayable = pcmFormat(1, 11025, 8, 0x1234);
  Bytes muLaw14 = pcmFormat(1, 8000, 8, 7);
  muLaw14.resize(14);
  return {
      {"not RIFF", Bytes{'J', 'U', 'N', 'K', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "This is not a WAVE file.", true},
      {"RIFF of another form", riffWave({fmtChunk(1, 11025, 8), chunk("data", ramp(8))}, "AVI "),
       "This is not a WAVE file.", true},
      {"empty file", Bytes{}, "This is not a WAVE file.", true},
      {"no format chunk", riffWave({chunk("data", ramp(8))}), "WAVE file is corrupted.", false},
      {"format chunk of 13 bytes", riffWave({chunk("fmt ", nonPcm14), chunk("data", ramp(8))}),
       "WAVE file is corrupted.", false},
      {"PCM format chunk of 15 bytes", riffWave({chunk("fmt ", pcm15), chunk("data", ramp(8))}),
       "WAVE file is corrupted.", false},
      {"format chunk of size 0", riffWave({chunk("fmt ", {}), chunk("data", ramp(8))}),
       "Failed to lock memory for format chunk.", false},
      {"format chunk of 64 KB", riffWave({chunk("fmt ", hugeFormat, 0x10000)}), "Out of memory.", true},
      {"format chunk cut short", riffWave({chunk("fmt ", Bytes{1, 0, 1}, 16)}), "Failed to read format chunk.", false},
      {"mu-law format record of 14 bytes", riffWave({chunk("fmt ", muLaw14), chunk("data", ramp(8))}),
       "The waveform device can't play this format.", false},
      {"format the device cannot play", riffWave({chunk("fmt ", unplayable), chunk("data", ramp(8))}),
       "The waveform device can't play this format.", false},
      {"PCM at 500 samples per second", riffWave({fmtChunk(1, 500, 8), chunk("data", ramp(8))}),
       "The waveform device can't play this format.", false},
      {"data chunk before the format chunk", riffWave({chunk("data", ramp(8)), fmtChunk(1, 11025, 8)}),
       "WAVE file has no data chunk.", false},
      {"no data chunk", riffWave({fmtChunk(1, 11025, 8), chunk("LIST", ramp(6))}), "WAVE file has no data chunk.",
       false},
      {"empty data chunk", riffWave({fmtChunk(1, 11025, 8), chunk("data", {})}), "The data chunk has no data.", false},
      {"data chunk cut short", riffWave({fmtChunk(1, 11025, 8), chunk("data", ramp(100), 4000)}),
       "Failed to read data chunk.", false},
      {"data chunk claiming 4 GB", riffWave({fmtChunk(1, 11025, 8), chunk("data", ramp(100), 0xFFFFFFF0)}),
       "Failed to read data chunk.", false},
  };
}

class WaveReaderFiles : public SoundTest, public ::testing::WithParamInterface<FileCase> {};

// Each malformed file fails with 1 and exactly one error box. Only the not-WAVE rows and the 64 KB
// out-of-memory row also beep.
TEST_P(WaveReaderFiles, ShowsOneMessageAndLeavesNothing) {
  const FileCase& c = GetParam();
  std::string name = writeFile("case.wav", c.file);

  EXPECT_EQ(PlayWaveFile(name.data(), window()), 1);

  EXPECT_EQ(messages(), (std::vector<MessageBoxEvent>{{c.message, "Error", 0x30}}));
  EXPECT_EQ(beeps(), c.beep ? std::vector<int>{0x30} : std::vector<int>{});
  expectNothingHeld();
}

// Test names are derived from the row names through testName.
INSTANTIATE_TEST_SUITE_P(Rows, WaveReaderFiles, ::testing::ValuesIn(fileCases()),
                         [](const auto& row) { return testName(row.param.name); });

struct FaultCase {
  const char* operation;
  unsigned nth;
  const char* message;
  bool beep;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.operation << " call " << c.nth; }

// The calls in order: LocalAlloc/LocalLock for the format, waveOutOpen (query, then open),
// GlobalAlloc/GlobalLock for the data, then for the header, then for the instance record.
const FaultCase kFaultCases[] = {
    {"mmioOpen", 1, "Failed to open file.", true},
    {"LocalAlloc", 1, "Out of memory.", true},
    {"LocalLock", 1, "Failed to lock memory for format chunk.", false},
    {"mmioRead", 1, "Failed to read format chunk.", false},
    {"waveOutOpen", 1, "The waveform device can't play this format.", false},
    {"waveOutOpen", 2, "Failed to open waveform output device.", false},
    {"GlobalAlloc", 1, "Out of memory.", false},
    {"GlobalLock", 1, "Failed to lock memory for data chunk.", false},
    {"mmioRead", 2, "Failed to read data chunk.", false},
    {"GlobalAlloc", 2, "Not enough memory for header.", false},
    {"GlobalLock", 2, "Failed to lock memory for header.", false},
    {"GlobalAlloc", 3, "Not enough memory for instance data.", false},
    {"GlobalLock", 3, "Failed to lock memory for instance data.", false},
    {"waveOutPrepareHeader", 1, "Unable to prepare wave header.", false},
    {"waveOutWrite", 1, "Failed to write block to device", false},
};

class WaveReaderFaults : public SoundTest, public ::testing::WithParamInterface<FaultCase> {};

// Only the mmioOpen failure and the first LocalAlloc failure beep. No wave-write is logged, even
// when waveOutWrite itself is the call that fails.
TEST_P(WaveReaderFaults, ShowsOneMessageAndLeavesNothing) {
  const FaultCase& c = GetParam();
  std::string name = writeFile("good.wav", goodWave());
  tl::runtime::armFault(c.operation, c.nth);

  EXPECT_EQ(PlayWaveFile(name.data(), window()), 1);

  EXPECT_EQ(messages(), (std::vector<MessageBoxEvent>{{c.message, "Error", 0x30}}));
  EXPECT_EQ(beeps(), c.beep ? std::vector<int>{0x30} : std::vector<int>{});
  EXPECT_EQ(countEvents("wave-write"), 0);
  expectNothingHeld();

  // The device is free again: the next file plays.
  tl::runtime::clearFaults();
  clearLog();
  // Success here shows the failed attempt closed the device and left it free.
  ASSERT_EQ(PlayWaveFile(name.data(), window()), 0);
  runUntilBlocksDone();
  expectNothingHeld();
}

INSTANTIATE_TEST_SUITE_P(Rows, WaveReaderFaults, ::testing::ValuesIn(kFaultCases), [](const auto& row) {
  return std::string(row.param.operation) + std::to_string(row.param.nth);
});

// A 70001-byte data chunk, past 64 KB and odd, reaches the device byte for byte. The fact and LIST
// chunks before it must be passed over.
TEST_F(SoundTest, WaveFilePassesFormatAndDataUnchangedAndIsReleasedOnDone) {
  Bytes data = ramp(70001);  // more than 64 KB, odd length
  Bytes format = pcmFormat(2, 22050, 16);
  std::string name = writeFile("big.wav", riffWave({chunk("fmt ", format), chunk("fact", Bytes{4, 0, 0, 0}),
                                                    chunk("LIST", ramp(9)), chunk("data", data)}));

  ASSERT_EQ(PlayWaveFile(name.data(), window()), 0);
  EXPECT_TRUE(messages().empty());

  auto open = lastEvent("wave-open");
  EXPECT_EQ(open["tag"], 1);
  EXPECT_EQ(open["channels"], 2);
  EXPECT_EQ(open["rate"], 22050);
  EXPECT_EQ(open["bits"], 16);
  auto write = lastEvent("wave-write");
  EXPECT_EQ(write["bytes"], 70001);
  // Both loop flags are set, with the default loop count of 1.
  EXPECT_EQ(write["flags"].get<int>() & 12, 12);
  EXPECT_EQ(write["loops"], 1);

  // While playing: the data block, the header and the instance record, the device; no file.
  tl::runtime::TaskResources held = tl::runtime::currentTaskResources();
  EXPECT_EQ(held.globalBlocks, 3);
  // Zero local blocks shows the format record was freed before playing began.
  EXPECT_EQ(held.localBlocks, 0);
  EXPECT_EQ(held.files, 0);
  EXPECT_EQ(held.waveDevices, 1);

  // The done notification is what frees the three global blocks and closes the device.
  runUntilBlocksDone();
  EXPECT_EQ(blocksDone(), 1);
  expectNothingHeld();
}

TEST_F(SoundTest, NonPcmFormatThatTheDeviceCanPlayIsPlayed) {
  // A zero cbSize is appended to a tag 7 record. The record passes the size checks and the device
  // accepts it, so the file plays.
  Bytes format = pcmFormat(1, 8000, 8, 7);
  putLE(format, 0, 2);  // cbSize
  std::string name = writeFile("mulaw.wav", riffWave({chunk("fmt ", format), chunk("data", ramp(800))}));
  ASSERT_EQ(PlayWaveFile(name.data(), window()), 0);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(lastEvent("wave-open")["tag"], 7);
  runUntilBlocksDone();
  EXPECT_EQ(blocksDone(), 1);
  expectNothingHeld();
}

TEST_F(SoundTest, LoopCountComesFromTheRepeatSetting) {
  std::string name = writeFile("loop.wav", goodWave());
  dwWaveLoops = 0xFFFFFFFF;
  ASSERT_EQ(PlayWaveFile(name.data(), window()), 0);
  // The all-ones repeat setting passes straight through as the loop count.
  EXPECT_EQ(lastEvent("wave-write")["loops"], 0xFFFFFFFFu);
  // An endless loop never finishes by itself, so a reset is needed before waiting.
  WaveReset();
  runUntilBlocksDone();
  dwWaveLoops = 1;
  expectNothingHeld();
}

TEST_F(SoundTest, MissingFileBeepsAndSaysSo) {
  std::string name = dosPath(dir() / "absent.wav");
  EXPECT_EQ(PlayWaveFile(name.data(), window()), 1);
  EXPECT_EQ(messages(), (std::vector<MessageBoxEvent>{{"Failed to open file.", "Error", 0x30}}));
  EXPECT_EQ(beeps(), std::vector<int>{0x30});
  expectNothingHeld();
}

TEST_F(SoundTest, PauseResetAndStaleHandle) {
  // 44100 samples at 11025 per second make four seconds of sound, so the paused block is still
  // held after the advance below.
  std::string name = writeFile("pause.wav", goodWave(44100));
  ASSERT_EQ(PlayWaveFile(name.data(), window()), 0);
  WavePause();
  advance(50);
  EXPECT_EQ(blocksDone(), 0);
  WaveReset();  // hands the paused block back
  runUntilBlocksDone();
  EXPECT_EQ(blocksDone(), 1);
  expectNothingHeld();

  // The device is closed now: the transport calls on the old handle fail and change nothing.
  clearLog();
  EXPECT_NE(WaveRestart(), 0u);
  EXPECT_NE(WavePause(), 0u);
  EXPECT_NE(WaveReset(), 0u);
  advance(50);
  // No further done message arrives, so the count stays at the one from the reset.
  EXPECT_EQ(blocksDone(), 1);
  EXPECT_EQ(countEvents("wave-done"), 0);
}

}  // namespace
