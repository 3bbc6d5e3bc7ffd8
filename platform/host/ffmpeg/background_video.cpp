#include "host/ffmpeg/background_video.h"

#include <algorithm>
#include <utility>

namespace tl::host::ffmpeg {

BackgroundVideoDecoder::BackgroundVideoDecoder(std::unique_ptr<VideoDecoder> decoder, size_t queuedPictures)
    : decoder_(std::move(decoder)),
      width_(decoder_->width()),
      height_(decoder_->height()),
      durationMs_(decoder_->durationMs()),
      capacity_(std::max<size_t>(queuedPictures, 1)) {
  worker_.start([this] { decodeAhead(); });
}

BackgroundVideoDecoder::~BackgroundVideoDecoder() {
  worker_.stop();
  // Pictures still queued hold the decoder's buffers: they go before it would have.
  queue_.clear();
}

bool BackgroundVideoDecoder::full() {
  std::lock_guard lock(mutex_);
  return queue_.size() >= capacity_;
}

void BackgroundVideoDecoder::decodeAhead() {
  while (!worker_.stopping()) {
    const uint32_t seen = worker_.wakes();
    if (full()) {
      worker_.sleep(seen);
      continue;
    }
    std::unique_ptr<DecodedPicture> picture = decoder_->next();
    std::lock_guard lock(mutex_);
    if (!picture) {
      failed_ = decoder_->failed();
      ended_ = true;
      pictureMade_.notify_all();
      break;
    }
    queue_.push_back(std::move(picture));
    pictureMade_.notify_all();
  }
  // The libraries' state goes with the thread that used it.
  decoder_.reset();
}

std::unique_ptr<DecodedPicture> BackgroundVideoDecoder::takeDue(int64_t clockMs, bool wait) {
  std::unique_lock lock(mutex_);
  std::unique_ptr<DecodedPicture> due;
  for (;;) {
    bool took = false;
    while (!queue_.empty() && queue_.front()->ptsMs() <= clockMs) {
      due = std::move(queue_.front());
      queue_.pop_front();
      took = true;
    }
    if (took) worker_.wake();
    if (!wait || !queue_.empty() || ended_) return due;
    pictureMade_.wait(lock);
  }
}

bool BackgroundVideoDecoder::finished() {
  std::lock_guard lock(mutex_);
  return ended_ && queue_.empty();
}

bool BackgroundVideoDecoder::failed() {
  std::lock_guard lock(mutex_);
  return failed_;
}

}  // namespace tl::host::ffmpeg
