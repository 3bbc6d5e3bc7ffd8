// The synthesizer module: FluidSynth players on pooled synthesizers, behind SynthModule.
#include "host/midi/sequencer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdint>
#include <optional>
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
  uint64_t lengthFrames() const override;
  bool seek(uint64_t frame) override;
  bool canSeek() const override { return bool(synth_); }
  bool playEnded() override { return atEnd_; }
  bool soundsWhileHalted() const override { return true; }
  bool playing() const override { return playing_; }
  bool atEnd() const override { return atEnd_; }
  uint32_t currentTick() const override;
  uint32_t totalTicks() const override { return image_.totalTicks; }

 private:
  void checkEnd();
  // Hands FluidSynth the seek asked last; false while the player still holds an earlier one.
  bool passSeek();

  MidiImage image_;
  SynthLease synth_;
  fluid_player_t* player_ = nullptr;
  std::vector<float> scratch_;
  bool playing_ = false;
  bool atEnd_ = false;
  bool failed_ = false;
  // A seek FluidSynth has not carried out yet: a playing player takes it in its next rendered
  // block, and reports the old tick until then.
  std::optional<uint32_t> seekTick_;
  bool seekPassed_ = false;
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
  // A stopped player takes a seek at once; one asked just before the stop still holds.
  if (seekTick_) {
    seekPassed_ = false;
    passSeek();
  }
}

uint64_t FluidSequencer::lengthFrames() const {
  // In 128 bits: a file of long ticks at a slow tempo lasts longer than 64 bits of frames can hold.
  const auto frames = static_cast<unsigned __int128>(image_.lengthUs()) * audio::kMixRateHz / 1000000;
  return uint64_t(std::min<unsigned __int128>(frames, UINT64_MAX));
}

bool FluidSequencer::seek(uint64_t frame) {
  if (!synth_) return false;
  const auto us = static_cast<unsigned __int128>(frame) * 1000000 / audio::kMixRateHz;
  seekTick_ = std::min(image_.tempo.tickAt(uint64_t(std::min<unsigned __int128>(us, UINT64_MAX))), image_.totalTicks);
  seekPassed_ = false;
  atEnd_ = failed_ = false;
  // A playing player takes one seek at a time, in its next block: the last one asked goes when it
  // has rendered; a stopped one takes it now. FluidSynth silences every voice as it seeks.
  if (!playing_) passSeek();
  return true;
}

bool FluidSequencer::passSeek() {
  if (!seekPassed_) seekPassed_ = fluid_player_seek(player_, int(*seekTick_)) == FLUID_OK;
  return seekPassed_;
}

size_t FluidSequencer::read(float* mix, size_t frames) {
  const size_t asked = frames;
  if (!synth_) return asked;
  const bool seekDue = seekTick_ && playing_ && passSeek();
  while (frames > 0) {
    size_t chunk = std::min(frames, kChunkFrames);
    float* out = scratch_.data();
    synth_->render(out, chunk);
    for (size_t i = 0; i < chunk * audio::kMixChannels; ++i) mix[i] += out[i];
    mix += chunk * audio::kMixChannels;
    frames -= chunk;
  }
  if (seekDue && asked > 0) seekTick_.reset();  // the player has rendered a block since
  checkEnd();
  return asked;
}

uint32_t FluidSequencer::currentTick() const {
  if (seekTick_) return *seekTick_;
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
