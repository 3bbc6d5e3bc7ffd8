// The renderer of every MCI device type that plays a stream of frames (audio/frame_source.h):
// digital audio, module, sequencer and the sound of the FFmpeg device. It plays, halts and
// notes the end; the feed (audio/frame_feed.h) takes the frames ahead on a worker in real time
// or in the mixer's pass on the virtual clock. What tells the types apart is their source and
// their row of StreamTraits (mci_drivers.cpp).
#pragma once

#include <memory>

#include "audio/frame_feed.h"
#include "audio/frame_source.h"
#include "mci_device.h"

namespace tl::mmsystem {

// What a device type answers beyond the mode and how its play starts.
struct StreamTraits {
  // Length and position in milliseconds (MCI_STATUS_LENGTH, MCI_STATUS_POSITION).
  bool answersTime = false;
  // Length only (MCI_STATUS_LENGTH): what the file announces, 0 when it announces nothing.
  bool answersLength = false;
  // Once the play has reached the end, the length is at least what played: a container that
  // announced less, or nothing.
  bool lengthAtLeastPlayed = false;
  // Item 0x4003 is the sequencer's MIDI port (kSequencerPort), not a display window.
  bool answersPort = false;
  // A play that starts at the play's end ends at once, as a MIDI file's player knows as it
  // starts (one without a note); a decoder's play ends with the pass that finds its end.
  bool endsOnStart = false;
  // What a play answers when its source cannot play.
  MCIERROR startError = MCIERR_HARDWARE;
};

class StreamRenderer final : public MciRenderer {
 public:
  StreamRenderer(std::unique_ptr<audio::FrameFeed> feed, const StreamTraits& traits);

  MCIERROR start() override;
  void halt() override;
  void render(float* mix, size_t frames) override;
  bool playing() const override { return playing_; }
  bool failed() const override { return feed_->failed(); }
  MCIERROR statusItem(DWORD item, DWORD& value) override;
  std::optional<uint64_t> positionFrames() const override { return taken_; }
  bool seekTo(uint64_t frame) override;
  bool canSeek() const override { return !atEnd_ && feed_->canSeek(); }
  std::optional<uint64_t> playLengthFrames() const override;

  // Frames played so far; the play has reached the end.
  uint64_t framesTaken() const { return taken_; }
  bool atEnd() const { return atEnd_; }

 private:
  std::unique_ptr<audio::FrameFeed> feed_;
  const StreamTraits& traits_;
  uint64_t taken_ = 0;
  bool playing_ = false;
  bool atEnd_ = false;
  bool halted_ = true;  // no frame is taken until a play, nor after a halt
};

// The renderer of `source` at the mixer's rate: its feed reads ahead on a worker in real time and
// in the mixer's pass on the virtual clock.
std::unique_ptr<StreamRenderer> streamRenderer(std::unique_ptr<audio::FrameSource> source, const StreamTraits& traits);

}  // namespace tl::mmsystem
