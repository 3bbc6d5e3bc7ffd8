// The audio drivers: the virtual clock's frame count, the capture file's header while it grows
// and after the end, the beep, and drivers that cannot be opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <mmsystem.h>

#include "host/audio_mixer.h"
#include "host/clock.h"
#include "host/runtime_config.h"
#include "host/task_resources.h"
#include "mmio/riff_builder.h"
#include "mmsystem/wave_out_sized.h"

namespace {

namespace fs = std::filesystem;

struct CaptureFile {
  uint32_t riffSize = 0;
  uint32_t dataSize = 0;
  std::vector<int16_t> samples;
  size_t fileBytes = 0;
};

CaptureFile readCapture(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CaptureFile capture;
  capture.fileBytes = bytes.size();
  if (bytes.size() < 44) return capture;
  std::memcpy(&capture.riffSize, bytes.data() + 4, 4);
  std::memcpy(&capture.dataSize, bytes.data() + 40, 4);
  capture.samples.resize((bytes.size() - 44) / 2);
  if (!capture.samples.empty()) std::memcpy(capture.samples.data(), bytes.data() + 44, capture.samples.size() * 2);
  return capture;
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("tl-driver-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav");
    tl::host::resetClock(true);
  }
  void TearDown() override {
    tl::host::stopAudio();
    fs::remove(path_);
  }
  bool start(tl::host::AudioKind kind, const std::string& wavPath = {}) {
    tl::host::RuntimeConfig config;
    config.audio = kind;
    config.wavPath = wavPath;
    return tl::host::startAudio(config);
  }

  fs::path path_;
};

TEST_F(DriverTest, VirtualClockRendersExactlyItsTimeAndTheHeaderStaysValid) {
  ASSERT_TRUE(start(tl::host::AudioKind::Wav, path_.string()));
  const std::vector<std::pair<std::vector<uint32_t>, size_t>> steps = {
      {{7, 7, 7, 9}, 1323},                  // 30 ms: 1,323 frames, however the steps split it
      {std::vector<uint32_t>(1000, 1), 44100},  // 1 ms at a time: 44.1 frames each, none lost
      {{3}, 132},                            // 132.3 frames: the .3 waits for the next step
      {{7}, 309},                            // 308.7 + .3
  };
  size_t total = 0;
  for (const auto& [advances, frames] : steps) {
    for (uint32_t ms : advances) tl::host::advanceVirtualClock(ms);
    total += frames;
    CaptureFile capture = readCapture(path_);  // read while the driver is still writing
    EXPECT_EQ(capture.dataSize, total * 4);
    EXPECT_EQ(capture.riffSize, 36 + total * 4);
    EXPECT_EQ(capture.fileBytes, 44 + total * 4);
  }
  tl::host::stopAudio();
  CaptureFile capture = readCapture(path_);
  EXPECT_EQ(capture.dataSize, total * 4);
  EXPECT_TRUE(std::all_of(capture.samples.begin(), capture.samples.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(DriverTest, CaptureHeaderIsTheDesignedFormat) {
  ASSERT_TRUE(start(tl::host::AudioKind::Wav, path_.string()));
  tl::host::advanceVirtualClock(10);
  tl::host::stopAudio();
  std::ifstream in(path_, std::ios::binary);
  std::vector<uint8_t> header(44);
  in.read(reinterpret_cast<char*>(header.data()), 44);
  riff::Bytes expected;
  riff::putId(expected, "RIFF");
  riff::putDword(expected, 36 + 441 * 4);
  riff::putId(expected, "WAVE");
  riff::putId(expected, "fmt ");
  riff::putDword(expected, 16);
  using riff::operator+;
  expected = expected + riff::pcmFormat(2, 44100, 16);
  riff::putId(expected, "data");
  riff::putDword(expected, 441 * 4);
  EXPECT_EQ(header, expected);
}

TEST_F(DriverTest, BeepSoundsBrieflyThroughTheSameOutput) {
  ASSERT_TRUE(start(tl::host::AudioKind::Wav, path_.string()));
  tl::host::advanceVirtualClock(10);
  tl::host::playBeepTone(0x30);
  for (int i = 0; i < 30; ++i) tl::host::advanceVirtualClock(10);
  tl::host::stopAudio();
  CaptureFile capture = readCapture(path_);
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
  const riff::Bytes format = riff::pcmFormat(1, 11025, 8);
  auto tryOpen = [&] {
    HWAVEOUT handle = 0;
    MMRESULT result = tl::mmsystem::waveOutOpenSized(&handle, WAVE_MAPPER, reinterpret_cast<const WAVEFORMAT*>(format.data()),
                                                     format.size(), 0, 0);
    if (result == MMSYSERR_NOERROR) waveOutClose(handle);
    return result;
  };
  EXPECT_FALSE(start(tl::host::AudioKind::Wav, (path_.parent_path() / "no-such-dir" / "capture.wav").string()));
  EXPECT_NE(tryOpen(), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);

  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(start(tl::host::AudioKind::Sdl));
  EXPECT_NE(tryOpen(), MMSYSERR_NOERROR);

  ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // SDL's own silent output, with its own thread
  EXPECT_TRUE(start(tl::host::AudioKind::Sdl));
  EXPECT_EQ(tryOpen(), MMSYSERR_NOERROR);
  tl::host::stopAudio();
  ::unsetenv("SDL_AUDIODRIVER");

  tl::host::resetClock(true);
  EXPECT_TRUE(start(tl::host::AudioKind::Null));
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
  start(tl::host::AudioKind::Sdl);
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
