// The synthesizer module: FluidSynth players on pooled synthesizers, behind SynthModule.
#include "host/midi/sequencer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <vector>

#include "audio/audio_mixer.h"
#include "fluid_synth.h"

namespace tl::host::midi {
namespace {

constexpr size_t kChunkFrames = 1024;

class FluidSequencer final : public Sequencer {
 public:
  explicit FluidSequencer(MidiImage image) : image_(std::move(image)), scratch_(kChunkFrames * audio::kMixChannels) {}
  ~FluidSequencer() override {
    if (player_) delete_fluid_player(player_);
  }
  FluidSequencer(const FluidSequencer&) = delete;
  FluidSequencer& operator=(const FluidSequencer&) = delete;

  // Hands the file to a player on that synthesizer; false when FluidSynth refuses it.
  bool attach(SynthLease synth);

  bool hasSynth() const override { return bool(synth_); }
  bool start() override;
  void halt() override;
  size_t read(float* stereo, size_t frames) override;
  bool finished() override { return false; }
  bool failed() const override { return failed_; }
  uint64_t lengthFrames() const override { return 0; }
  bool playEnded() override { return atEnd_; }
  bool soundsWhileHalted() const override { return true; }
  bool playing() const override { return playing_; }
  bool atEnd() const override { return atEnd_; }
  uint32_t currentTick() const override;
  uint32_t totalTicks() const override { return image_.totalTicks; }

 private:
  void checkEnd();

  MidiImage image_;
  SynthLease synth_;
  fluid_player_t* player_ = nullptr;
  std::vector<float> scratch_;
  bool playing_ = false;
  bool atEnd_ = false;
  bool failed_ = false;
};

bool FluidSequencer::attach(SynthLease synth) {
  if (!synth || synth_) return false;
  player_ = new_fluid_player(synth->get());
  if (!player_) return false;
  if (fluid_player_add_mem(player_, image_.smf.data(), image_.smf.size()) != FLUID_OK) {
    delete_fluid_player(player_);
    player_ = nullptr;
    return false;
  }
  synth_ = std::move(synth);
  image_.smf.clear();  // the player keeps its own copy
  image_.smf.shrink_to_fit();
  return true;
}

bool FluidSequencer::start() {
  if (!synth_) return false;
  if (atEnd_ || playing_) return true;
  if (fluid_player_play(player_) != FLUID_OK) return false;
  playing_ = true;
  checkEnd();
  return true;
}

void FluidSequencer::halt() {
  if (!playing_) return;
  fluid_player_stop(player_);  // FluidSynth's "stop" keeps the position: a later play resumes there
  playing_ = false;
}

size_t FluidSequencer::read(float* mix, size_t frames) {
  const size_t asked = frames;
  if (!synth_) return asked;
  while (frames > 0) {
    size_t chunk = std::min(frames, kChunkFrames);
    float* out = scratch_.data();
    synth_->render(out, chunk);
    for (size_t i = 0; i < chunk * audio::kMixChannels; ++i) mix[i] += out[i];
    mix += chunk * audio::kMixChannels;
    frames -= chunk;
  }
  checkEnd();
  return asked;
}

uint32_t FluidSequencer::currentTick() const {
  return player_ ? uint32_t(std::max(0, fluid_player_get_current_tick(player_))) : 0;
}

void FluidSequencer::checkEnd() {
  if (!playing_) return;
  // FluidSynth reports DONE only two seconds after the last event; the music ends at the last tick.
  bool reachedLastTick = currentTick() >= image_.totalTicks;
  bool gaveUp = fluid_player_get_status(player_) == FLUID_PLAYER_DONE;
  if (!reachedLastTick && !gaveUp) return;
  if (!reachedLastTick) failed_ = true;
  fluid_player_stop(player_);
  playing_ = false;
  atEnd_ = true;
}

class FluidSynthModule final : public SynthModule {
 public:
  std::unique_ptr<Sequencer> newSequencer(MidiImage image, const std::string& soundfontPath) override {
    auto sequencer = std::make_unique<FluidSequencer>(std::move(image));
    if (soundfontPath.empty()) return sequencer;
    SynthLease synth = leaseSynth(soundfontPath);
    if (synth && !sequencer->attach(std::move(synth))) return nullptr;
    return sequencer;
  }
  void dropIdleSynths() override { dropPooledSynths(); }
};

}  // namespace
}  // namespace tl::host::midi

extern "C" __attribute__((visibility("default"))) void* tonlark_module(const tl::runtime::HostModuleAbi* wanted) {
  static tl::host::midi::FluidSynthModule module;
  return tl::runtime::offerHostModule<tl::host::midi::SynthModule>(module, *wanted);
}
