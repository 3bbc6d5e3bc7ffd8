// One open waveform output device: a queue of blocks that the mixer's thread renders.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <mmsystem.h>

#include "audio/audio_mixer.h"
#include "mapper_format.h"
#include "mapper_stream.h"

namespace tl::mmsystem {

class WaveDevice final : public audio::AudioSource {
 public:
  // `window` 0: nothing is posted.
  WaveDevice(HWAVEOUT handle, HWND window, const WaveFormatInfo& format);

  // Program side. Each takes the device's lock only briefly. Completions are posted under the
  // lock (PostMessage only takes USER's queue lock, which nothing holds while calling here), so
  // once a block has left the queue its MM_WOM_DONE is in the window's queue.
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
  // Posts MM_WOM_DONE for headers already marked done; the device does not touch them again.
  void handBack(const std::vector<LPWAVEHDR>& headers) const;

  const HWAVEOUT handle_;
  const HWND window_;
  const WaveFormatInfo format_;
  std::mutex mutex_;
  std::deque<QueuedBlock> queue_;
  bool paused_ = false;
  size_t played_ = 0;  // audio side: frames of the last render that came from a block
};

}  // namespace tl::mmsystem
