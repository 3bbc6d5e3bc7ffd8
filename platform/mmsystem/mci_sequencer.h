// The "sequencer" MCI device: a MIDI file played by FluidSynth. On the virtual clock the mixer's
// pass synthesizes what it plays, and a halt releases the sounding notes. In real time a worker
// plays the file ahead of the audio thread (audio/render_ahead.h) from the open on, and a halt only
// stops taking its frames: the next play goes on from the very frame where the last one stopped.
#pragma once

#include <atomic>
#include <memory>

#include "audio/render_ahead.h"
#include "host/midi/sequencer.h"
#include "mci_device.h"

namespace tl::mmsystem {

class SequencerRenderer final : public MciRenderer {
 public:
  // `ahead`: synthesize on a worker of its own rather than in the mixer's pass.
  SequencerRenderer(std::unique_ptr<host::midi::Sequencer> sequencer, bool ahead);

  MCIERROR start() override;
  void halt() override;
  void render(float* mix, size_t frames) override;
  bool playing() const override;
  bool failed() const override;
  MCIERROR statusItem(DWORD item, DWORD& value) override;

 private:
  // The worker: the music, then its release tail, then the end.
  size_t synthesize(float* stereo, size_t frames, bool& ended);
  void markMusicEnd();

  std::unique_ptr<host::midi::Sequencer> sequencer_;  // the worker's alone while there is one
  // Worker side: frames synthesized, and those of the tail after the music's end.
  uint64_t framesMade_ = 0;
  uint64_t tailMade_ = 0;
  // Set by the worker at the music's end: the frame where it ended, and whether FluidSynth gave up.
  std::atomic<uint64_t> musicEnd_{UINT64_MAX};
  std::atomic<bool> brokeOff_{false};

  // Audio and program side, under the device's lock.
  uint64_t framesTaken_ = 0;
  bool playing_ = false;
  bool atEnd_ = false;
  bool halted_ = true;  // the tail after the end sounds unless a command stopped the device
  std::unique_ptr<audio::RenderAhead> ahead_;  // last: its worker stops before the sequencer goes
};

}  // namespace tl::mmsystem
