// One open waveform output device: a queue of blocks that the mixer's thread renders.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <mmsystem.h>

#include "audio/audio_mixer.h"
#include "audio/completions.h"
#include "mapper_format.h"
#include "mapper_stream.h"

namespace tl::mmsystem {

class WaveDevice final : public audio::AudioSource {
 public:
  // `window` 0: nothing is posted.
  WaveDevice(HWAVEOUT handle, HWND window, const WaveFormatInfo& format);

  // Program side. Each takes the device's lock only briefly; blocks are freed after it. A block
  // the audio side has played is marked done and its MM_WOM_DONE raised as a completion (see
  // audio/completions.h); a reset hands the rest back at once, after those.
  void write(LPWAVEHDR header);
  void pause();
  void restart();
  // Stops at once and hands every queued block back as done.
  void reset();
  bool hasBlocks();
  // Posts MM_WOM_OPEN, MM_WOM_CLOSE or MM_WOM_DONE to the callback window.
  void notify(UINT message, LPWAVEHDR header) const;

  // Audio side.
  void render(float* mix, size_t frames) override;
  size_t framesPlayed(size_t frames) const override;

 private:
  struct QueuedBlock {
    LPWAVEHDR header;
    std::unique_ptr<BlockStream> stream;
  };
  audio::Completion doneFor(LPWAVEHDR header) const;
  // Program side, under the lock: takes the blocks the audio side has played off the queue.
  std::deque<QueuedBlock> takePlayed();

  const HWAVEOUT handle_;
  const HWND window_;
  const WaveFormatInfo format_;
  std::mutex mutex_;
  std::deque<QueuedBlock> queue_;
  size_t playedBlocks_ = 0;  // blocks at the front of queue_ that have played, kept for the program to free
  bool paused_ = false;
  size_t played_ = 0;  // audio side: frames of the last render that came from a block
};

}  // namespace tl::mmsystem
