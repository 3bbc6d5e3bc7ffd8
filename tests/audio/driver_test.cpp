// The audio drivers: the virtual clock's frame count, the capture file's header while it grows
// (whole at each rest of the clock, readable between) and after the end, the beep, and drivers
// that cannot be opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <mmsystem.h>

#include "host/audio/audio_output.h"
#include "host/audio/wav_capture.h"
#include "mmsystem/mci.h"
#include "audio/audio_mixer.h"
#include "runtime/clock.h"
#include "runtime/runtime_config.h"
#include "runtime/task_resources.h"
#include "support/builders/capture.h"
#include "support/builders/wave.h"
#include "support/kept_captures.h"
#include "mmsystem/wave_out_sized.h"

namespace {

namespace fs = std::filesystem;

// The capture as the driver left it; an empty one when it is not a WAVE file with data.
testdata::WaveCapture readCapture(const fs::path& path) {
  return testdata::readWaveCapture(path).value_or(testdata::WaveCapture{});
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("tl-driver-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav");
    tl::runtime::resetClock(true);
  }
  void TearDown() override {
    tl::host::stopAudio();
    testdata::keepCapture(path_);
    fs::remove(path_);
  }
  bool start(tl::runtime::AudioKind kind, const std::string& wavPath = {}) {
    tl::runtime::RuntimeConfig config;
    config.audio = kind;
    config.wavPath = wavPath;
    return tl::host::startAudio(config);
  }

  fs::path path_;
};

TEST_F(DriverTest, VirtualClockRendersExactlyItsTimeAndTheHeaderStaysValid) {
  ASSERT_TRUE(start(tl::runtime::AudioKind::Wav, path_.string()));
  const std::vector<std::pair<std::vector<uint32_t>, size_t>> steps = {
      {{7, 7, 7, 9}, 1323},                     // 30 ms: 1,323 frames, however the steps split it
      {std::vector<uint32_t>(1000, 1), 44100},  // 1 ms at a time: 44.1 frames each, none lost
      {{3}, 132},                               // 132.3 frames: the .3 waits for the next step
      {{7}, 309},                               // 308.7 + .3
  };
  size_t total = 0;
  for (const auto& [advances, frames] : steps) {
    for (uint32_t ms : advances) tl::runtime::advanceVirtualClock(ms);
    tl::runtime::virtualClockAtRest();
    total += frames;
    testdata::WaveCapture capture = readCapture(path_);  // read while the driver is still writing
    EXPECT_EQ(capture.dataSize, total * 4);
    EXPECT_EQ(capture.riffSize, 36 + total * 4);
    EXPECT_EQ(capture.fileBytes, 44 + total * 4);
  }
  tl::host::stopAudio();
  testdata::WaveCapture capture = readCapture(path_);
  EXPECT_EQ(capture.dataSize, total * 4);
  EXPECT_TRUE(std::all_of(capture.samples.begin(), capture.samples.end(), [](int16_t s) { return s == 0; }));
}

// Between rests the capture is written a second at a time: a run that ends without a rest (a
// crash) leaves a file whose header states exactly the whole seconds in it, the latest one included.
TEST_F(DriverTest, CaptureBetweenRestsHoldsWholeSecondsThatItsHeaderStates) {
  ASSERT_TRUE(start(tl::runtime::AudioKind::Wav, path_.string()));
  const std::vector<std::pair<uint32_t, size_t>> rows = {
      {990, 0},           // not yet a second: nothing written, the header states nothing
      {10, 44100},        // the first second
      {2500, 3 * 44100},  // two more whole seconds; the half waits
  };
  for (const auto& [ms, frames] : rows) {
    for (uint32_t step = 0; step < ms; step += 10) tl::runtime::advanceVirtualClock(10);
    testdata::WaveCapture capture = readCapture(path_);
    EXPECT_EQ(capture.fileBytes, 44 + frames * 4) << "after " << ms << " ms more";
    EXPECT_EQ(capture.dataSize, frames * 4);
    EXPECT_EQ(capture.riffSize, 36 + frames * 4);
  }
  tl::runtime::virtualClockAtRest();
  EXPECT_EQ(readCapture(path_).dataSize, (3 * 44100 + 22050) * 4u);
}

// Full-scale floats become 16-bit samples rounded to the nearest, ties to even, and clipped.
TEST_F(DriverTest, CaptureRoundsTiesToEvenAndClips) {
  const std::vector<std::pair<float, int16_t>> rows = {
      {0.5f, 0},      {1.5f, 2},         {2.5f, 2},         {-0.5f, 0},       {-1.5f, -2},
      {2.4f, 2},      {-2.6f, -3},       {32766.5f, 32766}, {32767.4f, 32767}, {32767.5f, 32767},
      {40000, 32767}, {-32768.4f, -32768}, {-32768.6f, -32768}, {-1e9f, -32768}, {1e30f, 32767},
  };
  std::vector<float> stereo;
  for (const auto& [scaled, expected] : rows) stereo.insert(stereo.end(), 2, scaled / 32768.0f);
  {
    tl::host::WavCapture capture(path_.string());
    ASSERT_TRUE(capture.isOpen());
    capture.append(stereo.data(), rows.size());
  }
  testdata::WaveCapture read = readCapture(path_);
  ASSERT_EQ(read.samples.size(), rows.size() * 2);
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(read.samples[2 * i], rows[i].second) << rows[i].first << " / 32768";
}

TEST_F(DriverTest, CaptureHeaderIsTheDesignedFormat) {
  ASSERT_TRUE(start(tl::runtime::AudioKind::Wav, path_.string()));
  tl::runtime::advanceVirtualClock(10);
  tl::host::stopAudio();
  std::ifstream in(path_, std::ios::binary);
  std::vector<uint8_t> header(44);
  in.read(reinterpret_cast<char*>(header.data()), 44);
  testdata::Bytes expected;
  testdata::putId(expected, "RIFF");
  testdata::putDword(expected, 36 + 441 * 4);
  testdata::putId(expected, "WAVE");
  testdata::putId(expected, "fmt ");
  testdata::putDword(expected, 16);
  using testdata::operator+;
  expected = expected + testdata::pcmFormat(2, 44100, 16);
  testdata::putId(expected, "data");
  testdata::putDword(expected, 441 * 4);
  EXPECT_EQ(header, expected);
}

TEST_F(DriverTest, BeepSoundsBrieflyThroughTheSameOutput) {
  ASSERT_TRUE(start(tl::runtime::AudioKind::Wav, path_.string()));
  tl::runtime::advanceVirtualClock(10);
  tl::audio::playBeepTone(0x30);
  for (int i = 0; i < 30; ++i) tl::runtime::advanceVirtualClock(10);
  tl::host::stopAudio();
  testdata::WaveCapture capture = readCapture(path_);
  auto loud = [&](size_t fromMs, size_t toMs) {
    int16_t peak = 0;
    for (size_t i = fromMs * 441 / 10 * 2; i < toMs * 441 / 10 * 2; ++i)
      peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(capture.samples[i])));
    return peak;
  };
  EXPECT_EQ(loud(0, 10), 0);
  EXPECT_GT(loud(10, 160), 4000);
  EXPECT_EQ(loud(170, 310), 0);
}

TEST_F(DriverTest, DriversThatCannotOpenLeaveWaveOutOpenFailing) {
  const testdata::Bytes format = testdata::pcmFormat(1, 11025, 8);
  auto tryOpen = [&] {
    HWAVEOUT handle = 0;
    MMRESULT result = tl::mmsystem::waveOutOpenSized(
        &handle, WAVE_MAPPER, reinterpret_cast<const WAVEFORMAT*>(format.data()), format.size(), 0, 0);
    if (result == MMSYSERR_NOERROR) waveOutClose(handle);
    return result;
  };
  EXPECT_FALSE(start(tl::runtime::AudioKind::Wav, (path_.parent_path() / "no-such-dir" / "capture.wav").string()));
  EXPECT_NE(tryOpen(), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);

  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(start(tl::runtime::AudioKind::Sdl));
  EXPECT_NE(tryOpen(), MMSYSERR_NOERROR);

  ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // SDL's own silent output, with its own thread
  EXPECT_TRUE(start(tl::runtime::AudioKind::Sdl));
  EXPECT_EQ(tryOpen(), MMSYSERR_NOERROR);
  tl::host::stopAudio();
  ::unsetenv("SDL_AUDIODRIVER");

  tl::runtime::resetClock(true);
  EXPECT_TRUE(start(tl::runtime::AudioKind::Null));
  EXPECT_EQ(tryOpen(), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  EXPECT_EQ(tl::mmsystem::openWaveDevices(), 0);
}

// Whether or not the machine has a sound card, opening the real output prints nothing: the
// libraries behind SDL (ALSA and the rest) report a missing card on standard error themselves.
TEST_F(DriverTest, OpeningTheSoundCardPrintsNothing) {
  const fs::path errors = path_.string() + ".stderr";
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  {
    std::FILE* file = std::fopen(errors.c_str(), "w");
    ASSERT_NE(file, nullptr);
    ::dup2(::fileno(file), STDERR_FILENO);
    std::fclose(file);
  }
  ::unsetenv("SDL_AUDIODRIVER");
  start(tl::runtime::AudioKind::Sdl);
  tl::host::stopAudio();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::ifstream in(errors);
  std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(errors);
  EXPECT_EQ(printed, "");
}

}  // namespace
