// A stream of stereo float frames (interleaved left, right, full scale +-1.0) for the mixer: a
// decoded sound file, a tracker song, the music of a MIDI file. A device reads it through a feed
// (audio/frame_feed.h): on a worker ahead of the audio thread, or in the mixer's pass.
// Not thread-safe: one thread at a time reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/audio_mixer.h"

namespace tl::audio {

class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // Puts up to `frames` frames into `stereo`, which comes zeroed; fewer only at the end.
  virtual size_t read(float* stereo, size_t frames) = 0;
  // No frame follows those read (may decode the next chunk to find out).
  virtual bool finished() = 0;
  // The stream broke off: a read error, a file cut short, a synthesizer that gave up.
  virtual bool failed() const = 0;
  // The length the file announces, in frames; 0 when it does not say.
  virtual uint64_t lengthFrames() const = 0;
  // The frame rate: the mixer's, but for a decoder of a file at its own rate, which the player
  // converts.
  virtual uint32_t rateHz() const { return kMixRateHz; }

  // The play has reached its end with the frames read so far: with the last frame, or for a
  // synthesizer with the music's last event, before the release tail that sounds on after it.
  virtual bool playEnded() { return finished(); }

  // A source with a clock of its own (a MIDI file's player) follows the device's plays and halts
  // when it is read in the mixer's pass; a worker reading ahead runs it freely instead. False
  // when it cannot play.
  virtual bool start() { return true; }
  virtual void halt() {}
  // Read on while halted: what it sounds then (released notes fading) goes on being heard.
  virtual bool soundsWhileHalted() const { return false; }

  // Moves the next read to `frame` (at rateHz()); false when the source cannot. The frames
  // decoded before it are dropped, and a source that had finished plays on from there.
  virtual bool seek(uint64_t frame) {
    (void)frame;
    return false;
  }
  // seek() can move this source (a file that can be read from anywhere).
  virtual bool canSeek() const { return false; }
};

}  // namespace tl::audio
