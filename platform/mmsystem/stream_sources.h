// Frame sources that the MCI devices put in front of a driver's own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "audio/frame_source.h"
#include "host/midi/sequencer.h"
#include "mapper_resample.h"

namespace tl::mmsystem {

// A decoder's frames at the file's own rate brought to the mixer's by the wave mapper's resampler.
// The output ends with the last frame whose time lies before the input's end.
class ResampledSource final : public audio::FrameSource {
 public:
  explicit ResampledSource(std::unique_ptr<audio::FrameSource> input);

  size_t read(float* stereo, size_t frames) override;
  bool finished() override;
  bool failed() const override { return input_->failed(); }
  uint64_t lengthFrames() const override { return outputFrames(input_->lengthFrames()); }
  bool seek(uint64_t frame) override;
  bool canSeek() const override { return input_->canSeek(); }

 private:
  uint64_t outputFrames(uint64_t inputFrames) const;
  void noteInputEnd();
  void pull(float* stereo, size_t frames);

  std::unique_ptr<audio::FrameSource> input_;
  Resampler resampler_;
  uint64_t pulled_ = 0;                  // input frames handed to the resampler
  std::optional<uint64_t> inputLength_;  // input frames in all, once the input has run dry
  uint64_t made_ = 0;                    // output frames read
};

// A MIDI file played on a worker from its first frame on: the music, then a second of the release
// tail of the notes sounding at its end, then the end. Its play ends with the music. A seek moves
// the music, and takes a music that had ended back into play.
class FreeRunningSequencer final : public audio::FrameSource {
 public:
  explicit FreeRunningSequencer(std::unique_ptr<host::midi::Sequencer> sequencer);

  size_t read(float* stereo, size_t frames) override;
  bool finished() override;
  bool failed() const override { return sequencer_->failed(); }
  uint64_t lengthFrames() const override { return sequencer_->lengthFrames(); }
  bool playEnded() override;
  bool seek(uint64_t frame) override;
  bool canSeek() const override { return sequencer_->canSeek(); }

 private:
  // Starts the music with the first call on the worker; false when it cannot play.
  bool started();

  std::unique_ptr<host::midi::Sequencer> sequencer_;
  std::optional<bool> started_;
  uint64_t tailMade_ = 0;  // frames made after the music's end
};

}  // namespace tl::mmsystem
