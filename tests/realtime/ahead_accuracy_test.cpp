// A file decoded ahead on a worker (the real-time path) sounds exactly as when it is decoded in
// the mixer's pass (the virtual clock's path), frame for frame, and a pause and a play in between
// lose or repeat no frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/mixer.h"
#include "host/audio/audio_output.h"
#include "kernel/dos_path.h"
#include "runtime/clock.h"
#include "runtime/runtime_config.h"
#include "support/builders/module.h"
#include "support/task.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kStepFrames = 441;

struct AccuracyCase {
  const char* name;
  const char* file;
  const char* soxFormat;  // sox options of the file written; none: a tracker module
  size_t rateHz;
};

std::set<std::string> threadIds() {
  std::set<std::string> ids;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) ids.insert(entry.path().filename().string());
  return ids;
}

// Thread `id` of this process sleeps (state S).
bool sleeping(const std::string& id) {
  std::ifstream stat("/proc/self/task/" + id + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the command name, which ends at the last parenthesis.
  const size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

class AheadAccuracy : public ::testing::TestWithParam<AccuracyCase> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tonlark-ahead-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::create_directories(dir_);
    runtime::RuntimeConfig config;
    config.audio = runtime::AudioKind::Null;
    config.windowsDir = dir_.string();
    runtime::setRuntimeConfig(config);
    kernel::setDriveTable({{'C', dir_.string()}});
    ASSERT_TRUE(host::startAudio(config));  // attached; the test pulls the mixer itself
    // A quarter of a second: shorter than the worker's ring, so that the worker decodes it whole.
    if (!GetParam().soxFormat) {
      testdata::ModuleSong song = testdata::sawtoothTune();
      song.rows = 2;
      testdata::writeFile(dir_ / GetParam().file, testdata::modFile(song));
      return;
    }
    const std::string sox = std::string("sox -n ") + GetParam().soxFormat + " '" + (dir_ / GetParam().file).string() +
                            "' synth 0.25 sine 200-2000 sine 300 2>/dev/null";
    ASSERT_EQ(std::system(sox.c_str()), 0);
  }
  void TearDown() override {
    host::stopAudio();
    testing::startFreshTask();
    fs::remove_all(dir_);
  }

  MCIDEVICEID open() {
    MCI_OPEN_PARMS parms{};
    const std::string element = std::string("C:\\") + GetParam().file;
    parms.lpstrElementName = element.c_str();
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, DWORD_PTR(&parms)), 0u);
    return parms.wDeviceID;
  }
  static bool playing(MCIDEVICEID id) {
    MCI_STATUS_PARMS parms{};
    parms.dwItem = MCI_STATUS_MODE;
    mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, DWORD_PTR(&parms));
    return parms.dwReturn == MCI_MODE_PLAY;
  }
  // Pulls 10 ms steps while the device plays, `pauseAfter` steps and then `pauseSteps` more paused
  // (which must be silent), and returns what was pulled while it played.
  static std::vector<float> play(MCIDEVICEID id, int pauseAfter, int pauseSteps) {
    std::vector<float> played, step(kStepFrames * audio::kMixChannels);
    EXPECT_EQ(mciSendCommand(id, MCI_PLAY, 0, 0), 0u);
    for (int steps = 0; playing(id); ++steps) {
      if (steps == pauseAfter) {
        EXPECT_EQ(mciSendCommand(id, MCI_PAUSE, 0, 0), 0u);
        for (int i = 0; i < pauseSteps; ++i) {
          audio::theMixer().mix(step.data(), kStepFrames);
          for (float sample : step) EXPECT_EQ(sample, 0.0f) << "a paused device sounds";
        }
        EXPECT_EQ(mciSendCommand(id, MCI_PLAY, 0, 0), 0u);
      }
      audio::theMixer().mix(step.data(), kStepFrames);
      played.insert(played.end(), step.begin(), step.end());
    }
    return played;
  }

  // The file's length in frames, as sox counts it.
  size_t inputFrames() const {
    const std::string command = "soxi -s '" + (dir_ / GetParam().file).string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    unsigned long frames = 0;
    if (!pipe || std::fscanf(pipe, "%lu", &frames) != 1) ADD_FAILURE() << command;
    if (pipe) pclose(pipe);
    return frames;
  }

  fs::path dir_;
};

TEST_P(AheadAccuracy, AheadSoundsAsInlineFrameForFrameAcrossAPause) {
  runtime::resetClock(true);  // devices opened on the virtual clock decode in the mixer's pass
  MCIDEVICEID inline_ = open();
  const std::vector<float> reference = play(inline_, -1, 0);
  mciSendCommand(inline_, MCI_CLOSE, 0, 0);
  ASSERT_GT(reference.size(), 10000u);

  runtime::resetClock(false);  // and on the real clock, ahead on a worker
  std::thread([] {}).join();    // a sanitizer starts its helper thread with the first thread
  const std::set<std::string> before = threadIds();
  MCIDEVICEID ahead = open();
  std::vector<std::string> started;
  std::ranges::set_difference(threadIds(), before, std::back_inserter(started));
  ASSERT_EQ(started.size(), 1u) << "the worker is the one thread started";
  // The file fits in the ring: the worker sleeps once all of it is there (it stays for a seek),
  // and then no read can come short.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!sleeping(started[0]) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(sleeping(started[0])) << "the worker did not finish decoding";
  const std::vector<float> played = play(ahead, 7, 3);
  mciSendCommand(ahead, MCI_CLOSE, 0, 0);
  // Where the rates differ, the mixer's pass may render up to one pass of the filter's tail past
  // the end (it learns of the end only while rendering); the worker stops at the last frame whose
  // time lies before it.
  const size_t lastFrame = GetParam().soxFormat
                               ? (inputFrames() * audio::kMixRateHz + GetParam().rateHz - 1) / GetParam().rateHz
                               : reference.size() / audio::kMixChannels;
  const size_t stepped = (lastFrame + kStepFrames - 1) / kStepFrames * kStepFrames * audio::kMixChannels;
  ASSERT_EQ(played.size(), stepped);
  ASSERT_LE(played.size(), reference.size());
  for (size_t i = 0; i < lastFrame * audio::kMixChannels; ++i) ASSERT_EQ(played[i], reference[i]) << "sample " << i;
  for (size_t i = lastFrame * audio::kMixChannels; i < played.size(); ++i) ASSERT_EQ(played[i], 0.0f) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Files, AheadAccuracy,
                         ::testing::Values(AccuracyCase{"ogg_at_the_mix_rate", "A.OGG", "-r 44100 -c 2", 44100},
                                           AccuracyCase{"flac_resampled", "B.FLAC", "-r 22050 -c 1 -b 16", 22050},
                                           AccuracyCase{"module", "C.MOD", nullptr, 44100}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tl::test
