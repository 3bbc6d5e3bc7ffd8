// MCI devices rendered on a real audio thread while the program's thread sends commands; run
// under ThreadSanitizer by `make test-tsan` (label tsan). The sequencer stays out: FluidSynth
// loads soundfonts with OpenMP, whose uninstrumented threads ThreadSanitizer misreports.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "mci_fixture.h"
#include "support/full_completion_queue.h"

namespace tl::test {
namespace {

struct RaceCase {
  const char* name;
  const char* element;
};

class MciThreads : public MciFixture, public ::testing::WithParamInterface<RaceCase> {};

// The audio thread ends plays while the program's thread stops them: each play is notified
// exactly once, as ended or as aborted, whichever came first.
TEST_P(MciThreads, APlayRacingItsStopIsNotifiedExactlyOnce) {
  test::registerMciTestDevice("tst", {.lengthMs = 2});
  writeFile("short.tst", {});
  std::string sox = "sox -n -r 44100 -c 2 -b 16 '" + path("short.flac").string() + "' synth 0.005 sine 440 2>/dev/null";
  ASSERT_EQ(std::system(sox.c_str()), 0);
  std::atomic<bool> done = false;
  std::thread audio([&] {
    std::vector<float> buffer(64 * 2);
    while (!done) {
      audio::theMixer().mix(buffer.data(), 64);
      std::this_thread::yield();  // lets the program's thread at the mixer between passes
    }
  });
  std::vector<MCIDEVICEID> ids;
  for (int cycle = 0; cycle < 100; ++cycle) {
    MCIDEVICEID id = 0;
    ASSERT_EQ(open(GetParam().element, id), 0u);
    MCI_PLAY_PARMS play{};
    play.dwCallback = 0x2A;
    ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&play)), 0u);
    for (int spin = 0; spin < cycle % 20; ++spin) std::this_thread::yield();
    ASSERT_EQ(mciSendCommand(id, MCI_STOP, 0, 0), 0u);
    ASSERT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
    ids.push_back(id);
  }
  done = true;
  audio.join();
  for (MCIDEVICEID id : ids) {
    auto flags = notifications(id);
    ASSERT_EQ(flags.size(), 1u) << "device " << id;
    EXPECT_TRUE(flags[0] == MCI_NOTIFY_SUCCESSFUL || flags[0] == MCI_NOTIFY_ABORTED) << flags[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, MciThreads,
                         ::testing::Values(RaceCase{"test", "C:\\SHORT.TST"},
                                           RaceCase{"digitalaudio", "C:\\SHORT.FLAC"}),
                         [](const auto& row) { return std::string(row.param.name); });

class MciWait : public MciFixture {};

// In real time, a play that the program waits for while the audio side fills the completion
// queue: the waiting thread empties the queue, so the play ends, is notified after the completions
// raised before its end, and the wait returns. The audio thread stops after a while, so that a
// wait that never empties the queue fails (no audio output) instead of hanging.
TEST_F(MciWait, APlayWaitedForEndsThoughTheCompletionQueueFilledUp) {
  std::string sox = "sox -n -r 44100 -c 2 -b 16 '" + path("tone.flac").string() + "' synth 0.3 sine 440 2>/dev/null";
  ASSERT_EQ(std::system(sox.c_str()), 0);
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\TONE.FLAC", id), 0u);
  runtime::resetClock(false);
  std::atomic<bool> done = false;
  std::thread audioThread([&] {
    std::vector<float> step(kStepFrames * audio::kMixChannels);
    bool filled = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < giveUp) {
      audio::theMixer().mix(step.data(), kStepFrames);
      // Once the tone sounds, the play has started: the program then falls behind.
      if (!filled && std::any_of(step.begin(), step.end(), [](float sample) { return sample != 0; })) {
        fillCompletionQueue();
        filled = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  MCI_PLAY_PARMS play{};
  play.dwCallback = 0x2A;
  const MCIERROR waited = mciSendCommand(id, MCI_PLAY, MCI_NOTIFY | MCI_WAIT, DWORD_PTR(&play));
  done = true;
  audioThread.join();
  EXPECT_EQ(waited, 0u);
  EXPECT_EQ(gFillerDeliveries, int(audio::kCompletionCapacity));
  audio::deliverCompletions();
  EXPECT_EQ(notifications(id), (std::vector{int(MCI_NOTIFY_SUCCESSFUL)}));
}

}  // namespace
}  // namespace tl::test
