// The sdl driver: real output through SDL2's audio callback.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "audio_driver.h"
#include "audio/completions.h"
#include "callback_probe.h"
#include "audio/mixer.h"
#include "audio/output_delay.h"
#include "runtime/event_log.h"

namespace tl::host {
namespace {

// The card takes 1,024 frames (23 ms) per callback: the audio thread wakes 43 times a second,
// and a beep or a play still starts within one period.
constexpr Uint16 kPeriodFrames = 1024;

// Standard error goes to /dev/null while it lives. The sound libraries that SDL loads (ALSA,
// sndio, JACK) print their own failures there when no sound card is present; SDL's error
// string still says what went wrong. Used only at start-up, before any other thread runs.
class StandardErrorSilenced {
 public:
  StandardErrorSilenced() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~StandardErrorSilenced() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  StandardErrorSilenced(const StandardErrorSilenced&) = delete;
  StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;

 private:
  int saved_ = -1;
};

// Mixes a little ahead of the sound card, so that a source which ends there is reported done
// while its last frames are still to be played, and the source the program adds in answer
// starts at the very next frame. Audio thread only, apart from wake().
class MixAhead {
 public:
  explicit MixAhead(audio::Mixer& mixer) : mixer_(mixer), scratch_(kChunkFrames * audio::kMixChannels) {}

  // Starts from silence with room for the card's period; only while no callback runs.
  void reset(size_t periodFrames) {
    ring_.assign(ringFramesFor(periodFrames) * audio::kMixChannels, 0.0f);
    read_ = commit_ = mixed_ = quietFrames_ = 0;
    silent_ = true;
  }

  // Program side: a source was added or has something to play again.
  void wake() { woken_.store(true, std::memory_order_release); }

  // Writes `frames` frames for the card; true while anything still sounds or is about to.
  bool pull(float* out, size_t frames) {
    if (woken_.exchange(false, std::memory_order_acq_rel)) {
      // Frames mixed after the last one played are only a guess at silence: mix them again.
      mixed_ = commit_;
      silent_ = false;
      quietFrames_ = 0;
    }
    uint64_t target = read_ + frames + (silent_ ? 0 : kAheadFrames);
    while (mixed_ < target) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kChunkFrames, target - mixed_));
      const size_t played = mixer_.mix(scratch_.data(), chunk);
      store(scratch_.data(), mixed_, chunk);
      commit_ = mixed_ + played;
      mixed_ += chunk;
      silent_ = played < chunk;
      if (silent_) target = read_ + frames;
    }
    load(out, read_, frames);
    read_ += frames;
    commit_ = std::max(commit_, read_);
    quietFrames_ = silent_ && commit_ == read_ ? quietFrames_ + frames : 0;
    return quietFrames_ < kQuietFramesBeforeClose;
  }

  // Frames mixed that the card has not been given yet.
  uint32_t framesAhead() const { return static_cast<uint32_t>(mixed_ - read_); }

 private:
  static constexpr size_t kChunkFrames = 512;
  // 46 ms: how long the program has to answer a completion before a gap would open.
  static constexpr uint64_t kAheadFrames = 2048;
  // A second of silence before the device is let go, so that a pause between two entries of
  // the queue or two beeps does not open and close it again.
  static constexpr uint64_t kQuietFramesBeforeClose = audio::kMixRateHz;

  static size_t ringFramesFor(size_t periodFrames) {
    size_t frames = 1;
    while (frames < periodFrames + kAheadFrames + kChunkFrames) frames <<= 1;
    return frames;
  }

  size_t ringFrames() const { return ring_.size() / audio::kMixChannels; }

  // The ring's length is a power of two: a frame's slot is its position masked, and a run of
  // frames is at most two contiguous spans.
  void store(const float* in, uint64_t at, size_t frames) {
    const size_t first = std::min(frames, ringFrames() - slotOf(at));
    std::copy_n(in, first * audio::kMixChannels, ring_.data() + slotOf(at) * audio::kMixChannels);
    std::copy_n(in + first * audio::kMixChannels, (frames - first) * audio::kMixChannels, ring_.data());
  }

  void load(float* out, uint64_t at, size_t frames) const {
    const size_t first = std::min(frames, ringFrames() - slotOf(at));
    std::copy_n(ring_.data() + slotOf(at) * audio::kMixChannels, first * audio::kMixChannels, out);
    std::copy_n(ring_.data(), (frames - first) * audio::kMixChannels, out + first * audio::kMixChannels);
  }

  size_t slotOf(uint64_t at) const { return static_cast<size_t>(at & (ringFrames() - 1)); }

  audio::Mixer& mixer_;
  std::vector<float> ring_;
  std::vector<float> scratch_;
  std::atomic<bool> woken_{false};
  // Absolute frame positions: the card has taken everything before read_; sources played up
  // to commit_; the ring holds mixed frames up to mixed_ (read_ <= commit_ <= mixed_).
  uint64_t read_ = 0;
  uint64_t commit_ = 0;
  uint64_t mixed_ = 0;
  bool silent_ = true;
  uint64_t quietFrames_ = 0;
};

// The device is open while something plays, and closed after a second of silence so that the
// sound server can suspend the card and no thread of ours wakes for nothing; it opens again at
// once when a source is added or wakes. A thread of its own opens and closes it, since the
// audio callback cannot close its own device.
class SdlOutput final : public AudioDriver {
 public:
  explicit SdlOutput(audio::Mixer& mixer) : mixer_(mixer), ahead_(mixer) {}
  ~SdlOutput() override {
    mixer_.setWakeHandler(nullptr);
    if (control_.joinable()) {
      stopping_ = true;
      signal_.release();
      control_.join();
    }
    closeDevice();
    if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool open() {
    {
      StandardErrorSilenced quiet;
      subsystemStarted_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
      if (!subsystemStarted_) return false;
      if (!openDevice()) {
        // With no sound card the first driver (ALSA) initialises and then fails to open a device,
        // and SDL does not fall back by itself; try the other real drivers, unless one was chosen.
        if (std::getenv("SDL_AUDIODRIVER")) return false;
        if (!tryOtherDrivers()) return false;
      }
    }
    mixer_.setWakeHandler([this] {
      ahead_.wake();
      wakeRequested_ = true;
      signal_.release();
    });
    control_ = std::thread([this] { control(); });
    return true;
  }

 private:
  bool tryOtherDrivers() {
    const std::string first = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
      const std::string name = SDL_GetAudioDriver(i);
      if (name == first || name == "dummy" || name == "disk") continue;
      SDL_AudioQuit();
      if (SDL_AudioInit(name.c_str()) == 0 && openDevice()) return true;
    }
    return false;
  }

  // How many periods the device holds ahead of the one a callback fills: SDL's ALSA, PulseAudio
  // and PipeWire drivers keep one more period (a buffer of two); the disk driver writes each
  // period as it comes and the dummy driver drops it.
  static uint32_t periodsQueuedInDevice() {
    const char* driver = SDL_GetCurrentAudioDriver();
    const std::string name = driver ? driver : "";
    return name == "disk" || name == "dummy" ? 0 : 1;
  }

  bool openDevice() {
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(audio::kMixRateHz);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = audio::kMixChannels;
    wanted.samples = kPeriodFrames;
    wanted.callback = &SdlOutput::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);  // SDL converts to the device
    if (device_ == 0) return false;
    ahead_.reset(obtained.samples);
    queuedPeriods_ = periodsQueuedInDevice();
    quietReported_ = false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void closeDevice() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    audio::clearOutputDelay();
    probe_.writeOut();
  }

  // The control thread: sleeps until the mixer wakes it, or the callback reports silence or
  // completions for the program's message loop.
  void control() {
    for (;;) {
      signal_.acquire();
      if (stopping_) return;
      if (completionsRaised_.exchange(false)) audio::wakeCompletionReader();
      if (wakeRequested_.exchange(false)) {
        quiet_ = false;
        if (device_ == 0 && !openDevice())
          runtime::logEvent({{"event", "audio"}, {"driver", "sdl"}, {"error", SDL_GetError()}});
      } else if (quiet_.exchange(false) && device_ != 0) {
        closeDevice();
        // A wake that came while closing finds the device closed and opens it on the next turn.
      }
    }
  }

  static void callback(void* self, Uint8* stream, int bytes) {
    auto* output = static_cast<SdlOutput*>(self);
    const auto started = output->probe_.start();
    const size_t frames = static_cast<size_t>(bytes) / (sizeof(float) * audio::kMixChannels);
    const bool sounding = output->ahead_.pull(reinterpret_cast<float*>(stream), frames);
    // Unheard now: what is mixed ahead, this period and what the device still holds before it.
    const auto period = static_cast<uint32_t>(frames);
    audio::reportOutputDelay(output->ahead_.framesAhead() + period * (1 + output->queuedPeriods_), period);
    if (audio::takeCompletionSignal()) {  // the control thread wakes their reader
      output->completionsRaised_ = true;
      output->signal_.release();
    }
    if (!sounding && !output->quietReported_) {
      output->quietReported_ = true;
      output->quiet_ = true;
      output->signal_.release();
    } else if (sounding) {
      output->quietReported_ = false;
    }
    output->probe_.record(started, frames);
  }

  audio::Mixer& mixer_;
  bool subsystemStarted_ = false;
  SDL_AudioDeviceID device_ = 0;  // opened and closed by the control thread once it runs
  MixAhead ahead_;
  uint32_t queuedPeriods_ = 0;  // set while no callback runs
  std::thread control_;
  std::counting_semaphore<> signal_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> wakeRequested_{false};
  std::atomic<bool> quiet_{false};
  std::atomic<bool> completionsRaised_{false};
  bool quietReported_ = false;  // audio side
  CallbackProbe probe_;
};

}  // namespace

std::unique_ptr<AudioDriver> openSdlOutput(audio::Mixer& mixer) {
  auto output = std::make_unique<SdlOutput>(mixer);
  if (!output->open()) {
    runtime::logEvent({{"event", "audio"}, {"driver", "sdl"}, {"error", SDL_GetError()}});
    return nullptr;
  }
  return output;
}

}  // namespace tl::host
