// One open waveform output device: a queue of blocks that the mixer's thread renders.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <mmsystem.h>

#include "audio/audio_mixer.h"
#include "mapper_format.h"
#include "mapper_stream.h"
#include "notifications.h"

namespace tl::mmsystem {

class WaveDevice final : public audio::AudioSource {
 public:
  // `window` 0: nothing is posted.
  WaveDevice(HWAVEOUT handle, HWND window, const WaveFormatInfo& format);

  // Program side. Under the device's lock each only relinks list nodes made or freed outside it,
  // so the audio side never waits for an allocation. A block
  // the audio side has played is marked done and its MM_WOM_DONE raised (see
  // notifications.h); a reset hands the rest back at once, after those.
  void write(LPWAVEHDR header);
  void pause();
  void restart();
  // Stops at once and hands every queued block back as done.
  void reset();
  bool hasBlocks();
  // The blocks written and not yet handed back, each played once; none when there are none.
  std::optional<int64_t> queuedLengthUs();
  // The time played of the blocks queued_LengthUs counts; none when there are none.
  std::optional<int64_t> positionUs();
  // Moves the play within the block playing now to `positionUs` of the queue (the blocks before it
  // have been handed back as played, so it goes back no further than its start; past its end it
  // ends, as a block ends). False with no block to play.
  bool seekTo(int64_t positionUs);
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
  // A block's stream from its frame `start`.
  std::unique_ptr<BlockStream> streamFor(LPWAVEHDR header, uint64_t start) const;
  int64_t microseconds(uint64_t frames) const { return int64_t(frames * 1000000 / format_.rateHz); }
  Notification doneFor(LPWAVEHDR header) const;
  // Program side, under the lock: moves the blocks the audio side has played off the queue.
  void takePlayed(std::list<QueuedBlock>& played);

  const HWAVEOUT handle_;
  const HWND window_;
  const WaveFormatInfo format_;
  std::mutex mutex_;
  std::list<QueuedBlock> queue_;
  // The first block still to play; those before it have played and wait for the program to free them.
  std::list<QueuedBlock>::iterator firstUnplayed_ = queue_.end();
  bool paused_ = false;
  size_t played_ = 0;  // audio side: frames of the last render that came from a block
};

}  // namespace tl::mmsystem
