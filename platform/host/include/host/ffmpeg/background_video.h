// A video decoder run on a worker thread of its own (runtime/worker.h), a few pictures ahead of the
// one shown.
// The program's thread takes each picture when its time has come and converts it for the screen.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "host/ffmpeg/video_decoder.h"
#include "runtime/worker.h"

namespace tl::host::ffmpeg {

class BackgroundVideoDecoder {
 public:
  explicit BackgroundVideoDecoder(std::unique_ptr<VideoDecoder> decoder, size_t queuedPictures = 4);
  // Stops the worker and waits for it.
  ~BackgroundVideoDecoder();
  BackgroundVideoDecoder(const BackgroundVideoDecoder&) = delete;
  BackgroundVideoDecoder& operator=(const BackgroundVideoDecoder&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int64_t durationMs() const { return durationMs_; }

  // The latest picture whose time is at or before `clockMs` (null: none); the due pictures
  // before it are passed over, as a player behind its clock does. With `wait` (a clock that does
  // not run by itself), waits for the worker until a picture after `clockMs` or the end is
  // known, so that every run shows the same pictures.
  std::unique_ptr<DecodedPicture> takeDue(int64_t clockMs, bool wait);
  // The stream has ended and every picture of it has been taken.
  bool finished();
  // Meaningful once finished().
  bool failed();

 private:
  void decodeAhead();
  bool full();

  std::unique_ptr<VideoDecoder> decoder_;  // used by the worker only, after the constructor
  const int width_, height_;
  const int64_t durationMs_;
  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable pictureMade_;
  std::deque<std::unique_ptr<DecodedPicture>> queue_;
  bool ended_ = false;
  bool failed_ = false;
  runtime::Worker worker_;  // woken when a picture has been taken
};

}  // namespace tl::host::ffmpeg
