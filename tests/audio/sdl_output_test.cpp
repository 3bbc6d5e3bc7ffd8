// The sdl driver through SDL's disk driver, which writes what a card would play: it lets the
// device go after a second of silence, and a beep opens it again at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_mixer.h"
#include "host/audio/audio_output.h"
#include "runtime/runtime_config.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<float> readOutput(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string raw(std::istreambuf_iterator<char>(in), {});
  std::vector<float> samples(raw.size() / sizeof(float));
  std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
  return samples;
}

float peakOf(const std::vector<float>& samples) {
  float peak = 0;
  for (float sample : samples) peak = std::max(peak, std::fabs(sample));
  return peak;
}

// Whether this process holds `path` open: the disk driver keeps its file open while the device is.
bool heldOpen(const fs::path& path) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", error))
    if (fs::read_symlink(fd.path(), error) == path) return true;
  return false;
}

// Waits until the device's file is held open (`open`) or let go; false after ten seconds.
bool waitUntilHeld(const fs::path& path, bool open) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (heldOpen(path) != open) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class SdlOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("tl-sdl-output-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }
  void TearDown() override {
    tl::host::stopAudio();
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    fs::remove(path_);
  }

  fs::path path_;
};

TEST_F(SdlOutputTest, SilenceLetsTheDeviceGoAndABeepBringsItBack) {
  tl::runtime::RuntimeConfig config;
  config.audio = tl::runtime::AudioKind::Sdl;
  ASSERT_TRUE(tl::host::startAudio(config));
  ASSERT_TRUE(waitUntilHeld(path_, true)) << "the device opens with the output";
  ASSERT_TRUE(waitUntilHeld(path_, false)) << "the device keeps writing silence";
  const auto silentOutput = readOutput(path_);
  EXPECT_GE(silentOutput.size() / 2, 44100u) << "a second of silence before it lets go";
  EXPECT_EQ(peakOf(silentOutput), 0.0f);

  tl::audio::playBeepTone(0x30);
  // Reopened, the disk driver starts its file again: the beep, then a second of silence.
  ASSERT_TRUE(waitUntilHeld(path_, true)) << "the beep opens the device again";
  ASSERT_TRUE(waitUntilHeld(path_, false));
  const auto beepOutput = readOutput(path_);
  EXPECT_GT(peakOf(beepOutput), 0.2f) << "the beep is heard after the device was let go";
  EXPECT_TRUE(tl::audio::audioOutputOpen()) << "waveOutOpen and MCI still see an output";
}

}  // namespace
