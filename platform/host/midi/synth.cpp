#include "fluid_synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "audio/audio_mixer.h"
#include "host/midi/synth.h"

namespace tl::host::midi {
namespace {

constexpr size_t kMaxIdleSynths = 2;
constexpr int kFlushFrames = 4410;
constexpr uint64_t kBlockFrames = 64;  // FluidSynth renders and schedules events in blocks of this many frames
constexpr int kMaxFlushBlocks = 50;
constexpr float kSilence = 1e-7f;  // -140 dB

// FluidSynth reports to stderr by default; a player on a terminal has no use for its chatter.
void quietFluidSynthLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
  });
}

struct Pool {
  std::mutex mutex;
  std::vector<std::unique_ptr<Synth>> idle;
};

// Never destroyed: devices still open at exit return their synthesizers during static destruction.
Pool& pool() {
  static Pool* thePool = new Pool;
  return *thePool;
}

}  // namespace

struct Synth::Settings {
  fluid_settings_t* settings = nullptr;
  ~Settings() {
    if (settings) delete_fluid_settings(settings);
  }
};

Synth::~Synth() {
  if (synth_) delete_fluid_synth(synth_);
}

void Synth::render(float* out, size_t frames) {
  if (frames == 0) return;
  fluid_synth_write_float(synth_, int(frames), out, 0, 2, out, 1, 2);
  framesRendered_ += frames;
}

SynthLease leaseSynth(const std::string& soundfontPath) {
  {
    std::lock_guard lock(pool().mutex);
    auto& idle = pool().idle;
    for (auto it = idle.begin(); it != idle.end(); ++it) {
      if ((*it)->soundfontPath_ != soundfontPath) continue;
      SynthLease lease((*it).release());
      idle.erase(it);
      return lease;
    }
  }
  quietFluidSynthLog();
  std::unique_ptr<Synth> synth(new Synth);
  synth->soundfontPath_ = soundfontPath;
  synth->settings_ = std::make_unique<Synth::Settings>();
  fluid_settings_t* settings = synth->settings_->settings = new_fluid_settings();
  if (!settings) return nullptr;
  fluid_settings_setnum(settings, "synth.sample-rate", audio::kMixRateHz);
  fluid_settings_setnum(settings, "synth.gain", kSynthGain);
  fluid_settings_setstr(settings, "player.timing-source", "sample");  // the rendered samples are the clock
  // Each synthesizer is driven by one owner that serialises its calls.
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  // The samples of an instrument are read when a channel first selects it, not all at the load:
  // a General MIDI soundfont loads in a third of the time, so a file's first note comes sooner.
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  synth->synth_ = new_fluid_synth(settings);
  if (!synth->synth_ || fluid_synth_sfload(synth->synth_, soundfontPath.c_str(), 1) == FLUID_FAILED) return nullptr;
  return SynthLease(synth.release());
}

void SynthReturn::operator()(Synth* synth) const {
  std::unique_ptr<Synth> owned(synth);
  if (!owned) return;
  // A reset stops the voices but leaves their last samples and the reverb and chorus tails in
  // the effect units: render them away, so the next file starts from silence.
  fluid_synth_system_reset(owned->synth_);
  std::vector<float> scratch(size_t(kFlushFrames) * audio::kMixChannels);
  for (int block = 0; block < kMaxFlushBlocks; ++block) {
    owned->render(scratch.data(), kFlushFrames);
    float peak = 0.0f;
    for (float sample : scratch) peak = std::max(peak, std::fabs(sample));
    if (peak < kSilence) break;
  }
  // End on a block boundary, so the next file's first events fall where a new synthesizer's would.
  owned->render(scratch.data(), size_t((kBlockFrames - owned->framesRendered_ % kBlockFrames) % kBlockFrames));
  std::lock_guard lock(pool().mutex);
  if (pool().idle.size() < kMaxIdleSynths) pool().idle.push_back(std::move(owned));
}

void dropPooledSynths() {
  std::vector<std::unique_ptr<Synth>> dropped;
  std::lock_guard lock(pool().mutex);
  dropped.swap(pool().idle);
}

}  // namespace tl::host::midi
