#include "host/ffmpeg/background_video.h"

#include <algorithm>
#include <utility>

namespace tl::host::ffmpeg {
namespace {
uint64_t packSize(int width, int height) { return uint64_t(uint32_t(width)) << 32 | uint32_t(height); }
}  // namespace

BackgroundVideoDecoder::BackgroundVideoDecoder(std::unique_ptr<VideoDecoder> decoder, int width, int height,
                                               size_t queuedPictures)
    : decoder_(std::move(decoder)),
      width_(decoder_->width()),
      height_(decoder_->height()),
      durationMs_(decoder_->durationMs()),
      capacity_(std::max<size_t>(queuedPictures, 1)),
      outputSize_(packSize(width, height)) {
  worker_ = std::thread([this] { decodeAhead(); });
}

BackgroundVideoDecoder::~BackgroundVideoDecoder() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  spaceMade_.notify_all();
  worker_.join();
}

void BackgroundVideoDecoder::setOutputSize(int width, int height) {
  outputSize_.store(packSize(width, height), std::memory_order_relaxed);
}

void BackgroundVideoDecoder::decodeAhead() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      spaceMade_.wait(lock, [this] { return stopping_ || queue_.size() < capacity_; });
      if (stopping_) break;
    }
    uint64_t size = outputSize_.load(std::memory_order_relaxed);
    VideoPicture picture;
    bool got = decoder_->next(picture, int(size >> 32), int(size & 0xFFFFFFFF));
    std::lock_guard lock(mutex_);
    if (!got) {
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

std::optional<VideoPicture> BackgroundVideoDecoder::takeDue(int64_t clockMs, bool wait) {
  std::unique_lock lock(mutex_);
  std::optional<VideoPicture> due;
  for (;;) {
    bool took = false;
    while (!queue_.empty() && queue_.front().ptsMs <= clockMs) {
      due = std::move(queue_.front());
      queue_.pop_front();
      took = true;
    }
    if (took) spaceMade_.notify_all();
    if (!wait || !queue_.empty() || ended_) return due;
    pictureMade_.wait(lock);
  }
}

std::optional<int64_t> BackgroundVideoDecoder::nextPtsMs() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  return queue_.front().ptsMs;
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
