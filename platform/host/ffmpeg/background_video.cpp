#include "host/ffmpeg/background_video.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/event_log.h"
#include "runtime/fault_injection.h"
#include "runtime/worker.h"

namespace tl::host::ffmpeg {
namespace {
// How long the destructor waits for the worker to finish its picture before leaving it behind;
// one already found hanging is not waited for at all.
constexpr std::chrono::milliseconds kStopLimit{250};
}  // namespace

struct BackgroundVideoDecoder::Shared {
  Shared(std::unique_ptr<VideoDecoder> from, size_t queuedPictures)
      : decoder(std::move(from)), capacity(std::max<size_t>(queuedPictures, 1)) {}

  void decodeAhead();
  bool full();
  // Under the lock: the worker has been found hanging; the pictures end failed.
  void giveUp();
  // BackgroundVideoDecoder::takeDue, with `taken` the count of pictures taken from the queue.
  std::unique_ptr<DecodedPicture> takeDue(int64_t clockMs, bool wait, size_t& taken);

  std::unique_ptr<VideoDecoder> decoder;  // the worker's alone; it goes on the worker at the end
  const size_t capacity;
  // --- protected by mutex
  std::mutex mutex;
  std::condition_variable pictureMade;
  std::deque<std::unique_ptr<DecodedPicture>> queue;
  size_t queuedBytes = 0;
  bool ended = false;
  bool failed = false;
  bool hanging = false;  // given up on
  // Since when the queue has been empty with the worker at work; unset while it has pictures.
  std::optional<std::chrono::steady_clock::time_point> emptySince;
  // ---
  runtime::Worker worker;  // last: it stops before the rest goes; woken when a picture has been taken
};

BackgroundVideoDecoder::BackgroundVideoDecoder(std::unique_ptr<VideoDecoder> decoder, size_t queuedPictures)
    : width_(decoder->width()), height_(decoder->height()), durationMs_(decoder->durationMs()),
      shared_(std::make_shared<Shared>(std::move(decoder), queuedPictures)) {
  // The worker holds a share: a worker left behind by the destructor frees it all when it ends.
  shared_->worker.start([shared = shared_] { shared->decodeAhead(); });
}

BackgroundVideoDecoder::~BackgroundVideoDecoder() {
  bool hanging = false;
  {
    std::lock_guard lock(shared_->mutex);
    hanging = shared_->hanging;
  }
  if (!shared_->worker.stopWithin(hanging ? std::chrono::milliseconds(0) : kStopLimit))
    runtime::logEvent({{"event", "decode-worker-abandoned"}});
}

bool BackgroundVideoDecoder::Shared::full() {
  std::lock_guard lock(mutex);
  return queue.size() >= capacity || (!queue.empty() && queuedBytes >= kMaxQueuedBytes);
}

void BackgroundVideoDecoder::Shared::decodeAhead() {
  while (!worker.stopping()) {
    const uint32_t seen = worker.wakes();
    if (full()) {
      worker.sleep(seen);
      continue;
    }
    runtime::stallOnFault("pictureStall");
    std::unique_ptr<DecodedPicture> picture = decoder->next();
    std::lock_guard lock(mutex);
    if (hanging) break;
    if (!picture) {
      failed = decoder->failed();
      ended = true;
      pictureMade.notify_all();
      break;
    }
    queuedBytes += picture->bytes();
    queue.push_back(std::move(picture));
    emptySince.reset();
    pictureMade.notify_all();
  }
  // The libraries' state goes with the thread that used it; pictures still queued keep their
  // own references to the buffers they hold.
  decoder.reset();
}

void BackgroundVideoDecoder::Shared::giveUp() {
  runtime::logEvent({{"event", "decode-stall"}, {"content", "pictures"}});
  hanging = true;
  ended = true;
  failed = true;
  worker.requestStop();
}

std::unique_ptr<DecodedPicture> BackgroundVideoDecoder::takeDue(int64_t clockMs, bool wait, size_t* passedOver) {
  size_t taken = 0;
  std::unique_ptr<DecodedPicture> due = shared_->takeDue(clockMs, wait, taken);
  if (passedOver) *passedOver = taken > 0 ? taken - 1 : 0;
  return due;
}

std::unique_ptr<DecodedPicture> BackgroundVideoDecoder::Shared::takeDue(int64_t clockMs, bool wait, size_t& taken) {
  Shared& s = *this;
  std::unique_lock lock(s.mutex);
  std::unique_ptr<DecodedPicture> due;
  for (;;) {
    bool took = false;
    while (!s.queue.empty() && s.queue.front()->ptsMs() <= clockMs) {
      ++taken;
      due = std::move(s.queue.front());
      s.queuedBytes -= due->bytes();
      s.queue.pop_front();
      took = true;
    }
    if (took) s.worker.wake();
    if (!s.queue.empty() || s.ended) return due;
    const auto now = std::chrono::steady_clock::now();
    if (!s.emptySince) s.emptySince = now;
    const auto deadline = *s.emptySince + runtime::workerStallLimit();
    if (!wait) {
      if (now > deadline) s.giveUp();
      return due;
    }
    if (!s.pictureMade.wait_until(lock, deadline, [&] { return !s.queue.empty() || s.ended; })) {
      s.giveUp();
      return due;
    }
  }
}

bool BackgroundVideoDecoder::finished() {
  std::lock_guard lock(shared_->mutex);
  return shared_->ended && shared_->queue.empty();
}

bool BackgroundVideoDecoder::failed() {
  std::lock_guard lock(shared_->mutex);
  return shared_->failed;
}

}  // namespace tl::host::ffmpeg
