// A video decoder run on a worker thread of its own (runtime/worker.h), a few pictures ahead of the
// one shown.
// The program's thread takes each picture when its time has come, and hands it seeks.
#pragma once

#include <cstddef>
#include <memory>

#include "host/ffmpeg/video_decoder.h"
#include "runtime/media_limits.h"

namespace tl::host::ffmpeg {

class BackgroundVideoDecoder {
 public:
  // The pictures queued hold at most this many bytes, or one picture if it alone is larger.
  static constexpr size_t kMaxQueuedBytes = runtime::kMaxQueuedPictureBytes;

  explicit BackgroundVideoDecoder(std::unique_ptr<VideoDecoder> decoder, size_t queuedPictures = 4);
  // Stops the worker and waits for it a little: a worker that does not return in time (its
  // decoder hangs) is left to end by itself, and frees the decoder then.
  ~BackgroundVideoDecoder();
  BackgroundVideoDecoder(const BackgroundVideoDecoder&) = delete;
  BackgroundVideoDecoder& operator=(const BackgroundVideoDecoder&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int64_t durationMs() const { return durationMs_; }
  bool canSeek() const { return canSeek_; }

  // Moves the pictures to `ms` from the start of the clip: every picture queued goes at once, the
  // worker seeks its decoder back to a key frame and passes over the pictures before `ms`, so that
  // the next picture taken is the one on the screen at `ms` (or at the end, past it). Never waits
  // for the worker. False when the worker has been given up on.
  bool seek(int64_t ms);

  // The latest picture whose time is at or before `clockMs` (null: none); the due pictures
  // before it are passed over, as a player behind its clock does, and counted in `passedOver`
  // when given. With `wait` (a clock that does not run by itself), waits for the worker until a
  // picture after `clockMs` or the end is known, so that every run shows the same pictures; a
  // worker that gives nothing for runtime::workerStallLimit() ends the pictures there, failed.
  std::unique_ptr<DecodedPicture> takeDue(int64_t clockMs, bool wait, size_t* passedOver = nullptr);
  // The stream has ended and every picture of it has been taken.
  bool finished();
  // Meaningful once finished().
  bool failed();

 private:
  struct Shared;
  const int width_, height_;
  const int64_t durationMs_;
  const bool canSeek_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace tl::host::ffmpeg
