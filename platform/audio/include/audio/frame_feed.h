// How a device takes the frames of its source (audio/frame_source.h): from a worker that reads it
// ahead of the audio thread (real time, audio/render_ahead.h), or by reading it in the mixer's
// pass (the virtual clock, where the same run gives the same sound every time). The feed owns
// the source and keeps its verdict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "audio/frame_source.h"

namespace tl::audio {

class FrameFeed {
 public:
  static constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();

  explicit FrameFeed(uint64_t lengthFrames) : lengthFrames_(lengthFrames) {}
  virtual ~FrameFeed() = default;
  FrameFeed(const FrameFeed&) = delete;
  FrameFeed& operator=(const FrameFeed&) = delete;

  // The length the source announced, in frames; 0 when it did not say.
  uint64_t lengthFrames() const { return lengthFrames_; }
  // Audio side: adds up to `frames` frames into `mix`; fewer when a worker is behind or at the
  // end. Returns the frames mixed.
  virtual size_t mixInto(float* mix, size_t frames) = 0;
  // Every frame of the source has been mixed.
  virtual bool finished() const = 0;
  // The frames mixed up to the play's end (FrameSource::playEnded); kUnknown until it is known.
  virtual uint64_t playEndFrame() const = 0;
  // The source broke off (its verdict at the play's end).
  virtual bool failed() const = 0;
  // A play starts or halts; false when the source cannot play.
  virtual bool start() = 0;
  virtual void halt() = 0;
  // The device mixes on while halted.
  virtual bool soundsWhileHalted() const = 0;
  // Reader's side, never beside mixInto: the next frame mixed is the source's `frame`, and the
  // frames counted from there on (playEndFrame) too; what was read ahead is dropped. Never waits.
  // False when the source cannot seek; it plays on where it was.
  virtual bool seek(uint64_t frame) = 0;
  virtual bool canSeek() const = 0;
  // Reader's side: the source's frame that the next mix starts with (the frames mixed, moved by
  // seeks).
  virtual uint64_t framesMixed() const = 0;

 private:
  const uint64_t lengthFrames_;
};

// A feed that reads the source in the caller's pass, a chunk at a time.
class RenderInPass final : public FrameFeed {
 public:
  explicit RenderInPass(std::unique_ptr<FrameSource> source);

  size_t mixInto(float* mix, size_t frames) override;
  bool finished() const override { return ended_; }
  uint64_t playEndFrame() const override { return playEnd_; }
  bool failed() const override { return failed_; }
  bool start() override;
  void halt() override { source_->halt(); }
  bool soundsWhileHalted() const override { return source_->soundsWhileHalted(); }
  bool seek(uint64_t frame) override;
  bool canSeek() const override { return source_->canSeek(); }
  uint64_t framesMixed() const override { return read_; }

 private:
  void notePlayEnd();

  std::unique_ptr<FrameSource> source_;
  std::unique_ptr<float[]> scratch_;
  uint64_t read_ = 0;
  uint64_t playEnd_ = kUnknown;
  bool failed_ = false;
  bool ended_ = false;
};

// Real time: a worker reads ahead; otherwise the mixer's pass reads.
std::unique_ptr<FrameFeed> feedFor(std::unique_ptr<FrameSource> source, bool ahead);

}  // namespace tl::audio
