#include "host/ffmpeg/background_video.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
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
  // Under the lock: queues a picture for the reader.
  void push(std::unique_ptr<DecodedPicture> picture);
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
  // A seek: the reader empties the queue, sets the place and bumps the generation; the worker
  // queues only pictures decoded since it took the latest generation.
  uint32_t seekGeneration = 0;
  int64_t seekMs = 0;
  // Since when the queue has been empty with the worker at work; unset while it has pictures.
  std::optional<std::chrono::steady_clock::time_point> emptySince;
  // ---
  // Last: it stops before the rest goes. Woken when a picture has been taken or a seek asked.
  runtime::Worker worker;
};

BackgroundVideoDecoder::BackgroundVideoDecoder(std::unique_ptr<VideoDecoder> decoder, size_t queuedPictures)
    : width_(decoder->width()), height_(decoder->height()), durationMs_(decoder->durationMs()),
      canSeek_(decoder->canSeek()), shared_(std::make_shared<Shared>(std::move(decoder), queuedPictures)) {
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

void BackgroundVideoDecoder::Shared::push(std::unique_ptr<DecodedPicture> picture) {
  queuedBytes += picture->bytes();
  queue.push_back(std::move(picture));
  emptySince.reset();
  pictureMade.notify_all();
}

// Once the stream has ended the worker stays, so that a seek can take the pictures back; it frees
// the decoder when it is stopped.
void BackgroundVideoDecoder::Shared::decodeAhead() {
  uint32_t generation = 0;      // the seek that the pictures being decoded follow
  int64_t firstMs = INT64_MIN;  // pictures before this time are passed over (a seek's place)
  // The latest picture passed over: the one on the screen at the seek's place.
  std::unique_ptr<DecodedPicture> before;
  bool done = false;
  while (!worker.stopping()) {
    const uint32_t seen = worker.wakes();
    std::optional<int64_t> seekTo;
    {
      std::lock_guard lock(mutex);
      if (seekGeneration != generation) {
        generation = seekGeneration;
        seekTo = seekMs;
      }
    }
    if (seekTo) {
      // Where the decoder cannot move, the pictures go on from where they are, up to the place.
      decoder->seek(*seekTo);
      firstMs = *seekTo;
      before.reset();
      done = false;
      continue;
    }
    if (done || full()) {
      worker.sleep(seen);
      continue;
    }
    runtime::stallOnFault("pictureStall");
    std::unique_ptr<DecodedPicture> picture = decoder->next();
    std::lock_guard lock(mutex);
    if (hanging) break;
    if (seekGeneration != generation) continue;  // decoded for a place that was left: the seek first
    if (!picture) {
      // A seek past the last picture shows the last one.
      if (before) push(std::move(before));
      failed = decoder->failed();
      ended = true;
      done = true;
      pictureMade.notify_all();
      continue;
    }
    if (picture->ptsMs() < firstMs) {
      before = std::move(picture);
      continue;
    }
    if (before && picture->ptsMs() > firstMs) push(std::move(before));
    before.reset();
    push(std::move(picture));
  }
  // The libraries' state goes with the thread that used it; pictures still queued keep their
  // own references to the buffers they hold.
  before.reset();
  decoder.reset();
}

bool BackgroundVideoDecoder::seek(int64_t ms) {
  Shared& s = *shared_;
  std::deque<std::unique_ptr<DecodedPicture>> left;
  {
    std::lock_guard lock(s.mutex);
    if (s.hanging) return false;
    left.swap(s.queue);
    s.queuedBytes = 0;
    s.ended = s.failed = false;
    s.emptySince.reset();
    s.seekMs = ms;
    ++s.seekGeneration;
  }
  s.worker.wake();
  return true;  // the pictures left are freed here, outside the lock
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
