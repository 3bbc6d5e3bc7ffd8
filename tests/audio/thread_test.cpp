// The waveform device and the mixer with a real rendering thread beside the program's thread,
// for ThreadSanitizer: the program pauses, restarts, resets and closes while blocks render.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <windows.h>
#include <mmsystem.h>

#include "support/task.h"
#include "host/audio/audio_output.h"
#include "mmsystem/mci.h"
#include "audio/mixer.h"
#include "runtime/clock.h"
#include "runtime/runtime_config.h"
#include "runtime/task_resources.h"
#include "support/builders/wave.h"
#include "support/full_completion_queue.h"
#include "mmsystem/wave_out_sized.h"
#include "user/dialog_manager.h"

namespace {

// Pulls from the mixer as fast as it can, as an output device's thread would.
class RenderThread {
 public:
  RenderThread()
      : thread_([this] {
          std::vector<float> buffer(2 * 256);
          while (!stop_.load()) tl::audio::theMixer().mix(buffer.data(), 256);
        }) {}
  ~RenderThread() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class AudioThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tl::runtime::resetClock(true);
    tl::runtime::RuntimeConfig config;
    config.audio = tl::runtime::AudioKind::Null;
    ASSERT_TRUE(tl::host::startAudio(config));
    window_ = tl::testing::createPlainWindow("AudioThreadTest");
    ASSERT_NE(window_, 0);
  }
  void TearDown() override {
    tl::host::stopAudio();
    tl::testing::startFreshTask();
  }

  HWND window_ = 0;
};

// A program that frees each block as soon as MM_WOM_DONE arrives: the device must be done with
// the header and the samples by then, or the sanitizer sees the two threads meet.
TEST_F(AudioThreadTest, BlocksComeBackOnceAndUntouchedWhateverTheProgramDoes) {
  const testdata::Bytes format = testdata::pcmFormat(2, 22050, 16);
  RenderThread renderer;
  int done = 0;
  for (int round = 0; round < 200; ++round) {
    HWAVEOUT handle = 0;
    ASSERT_EQ(tl::mmsystem::waveOutOpenSized(&handle, WAVE_MAPPER, reinterpret_cast<const WAVEFORMAT*>(format.data()),
                                             format.size(), window_, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    auto samples = std::make_unique<std::vector<uint8_t>>(4 * (50 + round % 300), 0x11);
    auto header = std::make_unique<WAVEHDR>();
    header->lpData = reinterpret_cast<LPSTR>(samples->data());
    header->dwBufferLength = static_cast<DWORD>(samples->size());
    header->dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header->dwLoops = 1 + round % 3;
    ASSERT_EQ(waveOutPrepareHeader(handle, header.get(), sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(handle, header.get(), sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    switch (round % 4) {
      case 0:
        waveOutPause(handle);
        break;
      case 1:
        waveOutPause(handle);
        waveOutRestart(handle);
        break;
      case 2:
        waveOutRestart(handle);
        break;
      default:
        break;
    }
    // Whether the block ended on the render thread or not, a reset leaves nothing queued.
    EXPECT_EQ(waveOutReset(handle), MMSYSERR_NOERROR);
    int doneThisRound = 0;
    MSG msg;
    while (tl::user::takePostedMessage(msg)) {
      if (msg.message != MM_WOM_DONE) continue;
      EXPECT_EQ(msg.wParam, handle);
      EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(header.get()));
      ++doneThisRound;
    }
    EXPECT_EQ(doneThisRound, 1);
    done += doneThisRound;
    EXPECT_TRUE(header->dwFlags & WHDR_DONE);
    EXPECT_EQ(waveOutUnprepareHeader(handle, header.get(), sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    std::fill(samples->begin(), samples->end(), 0);  // the program reuses and frees the memory
    header.reset();
    samples.reset();
    EXPECT_EQ(waveOutClose(handle), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(done, 200);
  EXPECT_EQ(tl::mmsystem::openWaveDevices(), 0);
}

// In real time, with the program so far behind that the completion queue is full, a finished block
// waits for room: the audio thread never delivers MM_WOM_DONE itself, and it comes after the
// completions raised before it.
TEST_F(AudioThreadTest, AFinishedBlockWaitsForRoomInAFullCompletionQueue) {
  tl::runtime::resetClock(false);
  const testdata::Bytes format = testdata::pcmFormat(2, 44100, 16);
  HWAVEOUT handle = 0;
  ASSERT_EQ(tl::mmsystem::waveOutOpenSized(&handle, WAVE_MAPPER, reinterpret_cast<const WAVEFORMAT*>(format.data()),
                                           format.size(), window_, CALLBACK_WINDOW),
            MMSYSERR_NOERROR);
  std::vector<uint8_t> samples(4 * 100, 0x11);
  WAVEHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(samples.data());
  header.dwBufferLength = static_cast<DWORD>(samples.size());
  ASSERT_EQ(waveOutPrepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(handle, &header, sizeof header), MMSYSERR_NOERROR);
  tl::test::fillCompletionQueue();
  std::vector<float> buffer(2 * 256);
  auto doneMessages = [] {
    int count = 0;
    MSG msg;
    while (tl::user::takePostedMessage(msg)) count += msg.message == MM_WOM_DONE;
    return count;
  };
  tl::audio::theMixer().mix(buffer.data(), 256);
  EXPECT_EQ(tl::test::gFillerDeliveries, 0) << "the audio side delivered completions itself";
  EXPECT_FALSE(header.dwFlags & WHDR_DONE);
  tl::audio::deliverCompletions();
  EXPECT_EQ(tl::test::gFillerDeliveries, int(tl::audio::kCompletionCapacity));
  EXPECT_EQ(doneMessages(), 0);
  tl::audio::theMixer().mix(buffer.data(), 256);
  EXPECT_TRUE(header.dwFlags & WHDR_DONE);
  tl::audio::deliverCompletions();
  EXPECT_EQ(doneMessages(), 1);
  EXPECT_EQ(waveOutUnprepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(handle), MMSYSERR_NOERROR);
}

// After removeSource returns, the source's render is not running and never runs again.
TEST_F(AudioThreadTest, RemovedSourcesAreNeverRenderedAgain) {
  class Probe final : public tl::audio::AudioSource {
   public:
    explicit Probe(int* state) : state_(state) {}
    void render(float* mix, size_t frames) override {
      for (int i = 0; i < 200; ++i) mix[2 * (frames - 1)] += static_cast<float>(*state_);  // a long read
      renders.fetch_add(1);
    }
    std::atomic<int> renders{0};

   private:
    int* state_;  // owned by the test thread, written only after removal
  };
  RenderThread renderer;
  for (int round = 0; round < 300; ++round) {
    auto state = std::make_unique<int>(0);
    auto probe = std::make_shared<Probe>(state.get());
    tl::audio::audioMixer().addSource(probe);
    while (probe->renders.load() == 0) std::this_thread::yield();  // remove it while it is being rendered
    tl::audio::audioMixer().removeSource(probe.get());
    *state = 1;
    state.reset();
  }
}

}  // namespace
