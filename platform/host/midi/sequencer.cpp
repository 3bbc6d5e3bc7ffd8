#include "host/midi/sequencer.h"

#include <fluidsynth.h>

#include <algorithm>

#include "audio/audio_mixer.h"

namespace tl::host::midi {
namespace {
constexpr size_t kChunkFrames = 1024;
}

Sequencer::Sequencer(MidiImage image) : image_(std::move(image)), scratch_(kChunkFrames * audio::kMixChannels) {}

Sequencer::~Sequencer() {
  if (player_) delete_fluid_player(player_);
}

bool Sequencer::attach(SynthLease synth) {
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

bool Sequencer::start() {
  if (!synth_) return false;
  if (atEnd_ || playing_) return true;
  if (fluid_player_play(player_) != FLUID_OK) return false;
  playing_ = true;
  checkEnd();
  return true;
}

void Sequencer::halt() {
  if (!playing_) return;
  fluid_player_stop(player_);  // FluidSynth's "stop" keeps the position: a later play resumes there
  playing_ = false;
}

void Sequencer::render(float* mix, size_t frames) {
  if (!synth_) return;
  while (frames > 0) {
    size_t chunk = std::min(frames, kChunkFrames);
    float* out = scratch_.data();
    synth_->render(out, chunk);
    for (size_t i = 0; i < chunk * audio::kMixChannels; ++i) mix[i] += out[i];
    mix += chunk * audio::kMixChannels;
    frames -= chunk;
  }
  checkEnd();
}

uint32_t Sequencer::currentTick() const {
  return player_ ? uint32_t(std::max(0, fluid_player_get_current_tick(player_))) : 0;
}

void Sequencer::checkEnd() {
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

}  // namespace tl::host::midi
