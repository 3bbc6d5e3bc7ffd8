// The sdl driver: real output through SDL2's audio callback.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio_driver.h"
#include "audio/mixer.h"
#include "runtime/event_log.h"

namespace tl::host {
namespace {

constexpr Uint16 kPeriodFrames = 512;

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

class SdlOutput final : public AudioDriver {
 public:
  explicit SdlOutput(audio::Mixer& mixer) : mixer_(mixer) {}
  ~SdlOutput() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for a running callback
    if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool open() {
    StandardErrorSilenced quiet;
    subsystemStarted_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!subsystemStarted_) return false;
    if (tryOpen()) return true;
    // With no sound card the first driver (ALSA) initialises and then fails to open a device,
    // and SDL does not fall back by itself; try the other real drivers, unless one was chosen.
    if (std::getenv("SDL_AUDIODRIVER")) return false;
    const std::string first = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
      const std::string name = SDL_GetAudioDriver(i);
      if (name == first || name == "dummy" || name == "disk") continue;
      SDL_AudioQuit();
      if (SDL_AudioInit(name.c_str()) == 0 && tryOpen()) return true;
    }
    return false;
  }

 private:
  bool tryOpen() {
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
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  static void callback(void* self, Uint8* stream, int bytes) {
    auto* output = static_cast<SdlOutput*>(self);
    output->mixer_.mix(reinterpret_cast<float*>(stream), static_cast<size_t>(bytes) / (sizeof(float) * audio::kMixChannels));
  }

  audio::Mixer& mixer_;
  bool subsystemStarted_ = false;
  SDL_AudioDeviceID device_ = 0;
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
