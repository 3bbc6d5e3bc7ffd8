#include "audio/render_ahead.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include <boost/lockfree/spsc_queue.hpp>

#include "runtime/event_log.h"
#include "runtime/fault_injection.h"
#include "runtime/worker.h"

namespace tl::audio {
namespace {
constexpr size_t kChunkSamples = RenderAhead::kChunkFrames * kMixChannels;
// How long a close waits for the worker to finish its chunk before leaving it to end by itself;
// one already found hanging is not waited for at all.
constexpr std::chrono::milliseconds kStopLimit{250};
}  // namespace

struct RenderAhead::Shared {
  explicit Shared(std::unique_ptr<FrameSource> from)
      : source(std::move(from)), ring(kRingFrames * kMixChannels), taken(kChunkSamples) {}

  void work();
  // Keeps the source's verdict once its play has ended, and the frames made up to there.
  void notePlayEnd(uint64_t made, bool atEnd);
  void signalFrames();
  // Worker's side: carries out the seek asked last, if it has not yet; true when it did.
  bool takeSeek(uint64_t& made, uint64_t pushed, bool& done);
  // Worker's side: the source has been read to its end.
  void noteEnded(uint64_t made);

  std::unique_ptr<FrameSource> source;  // the worker's alone; it goes on the worker at the end
  boost::lockfree::spsc_queue<float> ring;
  std::vector<float> taken;  // the reader's buffer, one chunk
  std::atomic<bool> ended{false};
  std::atomic<bool> failed{false};
  std::atomic<uint64_t> playEnd{kUnknown};
  std::atomic<uint32_t> framesMade{0};  // bumped by the worker to wake a waiting reader
  // A seek: the reader sets the frame and bumps seekAsked; the worker, between chunks, seeks the
  // source, notes the samples it had pushed before (seekBoundary) and whether it could, and
  // answers with seekTaken = seekAsked. The reader drops the samples up to the boundary.
  std::atomic<uint64_t> seekFrame{0};
  std::atomic<uint32_t> seekAsked{0};
  std::atomic<uint32_t> seekTaken{0};
  std::atomic<uint64_t> seekBoundary{0};
  std::atomic<bool> seekMoved{false};
  runtime::Worker worker;                // last: it stops before the rest goes
};

RenderAhead::RenderAhead(std::unique_ptr<FrameSource> source)
    : FrameFeed(source->lengthFrames()), canSeek_(source->canSeek()), shared_(std::make_shared<Shared>(std::move(source))) {
  // The worker holds a share: a worker left behind by the destructor frees it all when it ends.
  shared_->worker.start([shared = shared_] { shared->work(); });
}

RenderAhead::~RenderAhead() {
  const bool stalled = stalledAt_.load(std::memory_order_acquire) != kUnknown;
  if (!shared_->worker.stopWithin(stalled ? std::chrono::milliseconds(0) : kStopLimit))
    runtime::logEvent({{"event", "decode-worker-abandoned"}});
}

void RenderAhead::Shared::notePlayEnd(uint64_t made, bool atEnd) {
  if (playEnd.load(std::memory_order_relaxed) != kUnknown || !(atEnd || source->playEnded())) return;
  failed.store(source->failed(), std::memory_order_relaxed);
  playEnd.store(made, std::memory_order_release);
}

void RenderAhead::Shared::signalFrames() {
  framesMade.fetch_add(1, std::memory_order_release);
  framesMade.notify_all();
}

bool RenderAhead::Shared::takeSeek(uint64_t& made, uint64_t pushed, bool& done) {
  const uint32_t asked = seekAsked.load(std::memory_order_acquire);
  if (asked == seekTaken.load(std::memory_order_relaxed)) return false;
  const uint64_t frame = seekFrame.load(std::memory_order_relaxed);
  const bool moved = source->seek(frame);
  if (moved) {
    made = frame;
    done = false;
    // What was noted of the old place's end no longer holds; the reader reads none of it until
    // the answer below.
    ended.store(false, std::memory_order_relaxed);
    failed.store(false, std::memory_order_relaxed);
    playEnd.store(kUnknown, std::memory_order_relaxed);
    notePlayEnd(made, false);
  }
  seekBoundary.store(pushed, std::memory_order_relaxed);
  seekMoved.store(moved, std::memory_order_relaxed);
  seekTaken.store(asked, std::memory_order_release);
  return true;
}

void RenderAhead::Shared::noteEnded(uint64_t made) {
  notePlayEnd(made, true);
  ended.store(true, std::memory_order_release);
}

// Once the source has been read to its end the worker stays, so that a seek can take the play
// back; it frees the source when it is stopped.
void RenderAhead::Shared::work() {
  std::vector<float> chunk(kChunkSamples);
  uint64_t made = 0, pushed = 0;
  notePlayEnd(made, false);
  bool done = source->finished();
  if (done) noteEnded(made);
  signalFrames();
  while (!worker.stopping()) {
    const uint32_t seen = worker.wakes();
    if (takeSeek(made, pushed, done)) {
      if (done) noteEnded(made);
      signalFrames();
      continue;
    }
    if (done || ring.write_available() < kChunkSamples) {
      worker.sleep(seen);
      continue;
    }
    runtime::stallOnFault("decodeStall");
    std::fill(chunk.begin(), chunk.end(), 0.0f);
    const size_t count = std::min(source->read(chunk.data(), kChunkFrames), kChunkFrames);
    ring.push(chunk.data(), count * kMixChannels);
    made += count;
    pushed += count * kMixChannels;
    notePlayEnd(made, false);
    done = count < kChunkFrames || source->finished();
    if (done) noteEnded(made);
    signalFrames();
  }
  // The libraries' state goes with the thread that used it.
  source.reset();
}

bool RenderAhead::stalledNow(size_t mixed) {
  if (shared_->ended.load(std::memory_order_acquire) || mixed > 0 || watchRestarted_.exchange(false)) {
    starving_ = false;
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!starving_) {
    starving_ = true;
    starvedSince_ = now;
    return false;
  }
  return now - starvedSince_ > runtime::workerStallLimit();
}

bool RenderAhead::seekSettled() {
  if (!seeking_) return true;
  Shared& s = *shared_;
  if (s.seekTaken.load(std::memory_order_acquire) != seekAsked_) return false;
  seeking_ = false;
  if (!s.seekMoved.load(std::memory_order_relaxed)) return true;  // the source plays on where it was
  // The worker pushed these before it sought, so they are all in the ring.
  const uint64_t boundary = s.seekBoundary.load(std::memory_order_relaxed);
  while (samplesTaken_ < boundary)
    samplesTaken_ += s.ring.pop(s.taken.data(), size_t(std::min<uint64_t>(boundary - samplesTaken_, s.taken.size())));
  mixedFrames_ = seekTarget_;
  s.worker.wake();  // it may be waiting for the room just made
  return true;
}

size_t RenderAhead::mixInto(float* mix, size_t frames) {
  if (stalledAt_.load(std::memory_order_relaxed) != kUnknown) return 0;
  Shared& s = *shared_;
  size_t mixed = 0;
  while (mixed < frames && seekSettled()) {
    const size_t wanted = std::min(frames - mixed, kChunkFrames) * kMixChannels;
    const size_t got = s.ring.pop(s.taken.data(), wanted);
    samplesTaken_ += got;
    float* out = mix + mixed * kMixChannels;
    for (size_t i = 0; i < got; ++i) out[i] += s.taken[i];
    mixed += got / kMixChannels;
    if (got < wanted) break;
  }
  // The worker waits for room for a whole chunk: wake it only once there is.
  if (mixed > 0 && kRingFrames * kMixChannels - s.ring.read_available() >= kChunkSamples) s.worker.wake();
  mixedFrames_ += mixed;
  if (frames > 0 && stalledNow(mixed)) {
    // The play ends failed where it stands; the worker is asked to stop, and is left to it.
    stalledAt_.store(mixedFrames_, std::memory_order_release);
    s.worker.requestStop();
  }
  return mixed;
}

bool RenderAhead::finished() const {
  if (stalledAt_.load(std::memory_order_acquire) != kUnknown) return true;
  if (seeking_) return false;
  return shared_->ended.load(std::memory_order_acquire) && shared_->ring.read_available() == 0;
}

uint64_t RenderAhead::playEndFrame() const {
  const uint64_t stalledAt = stalledAt_.load(std::memory_order_acquire);
  if (stalledAt != kUnknown) return stalledAt;
  return seeking_ ? kUnknown : shared_->playEnd.load(std::memory_order_acquire);
}

bool RenderAhead::failed() const {
  if (stalledAt_.load(std::memory_order_acquire) != kUnknown) return true;
  return playEndFrame() != kUnknown && shared_->failed.load(std::memory_order_relaxed);
}

bool RenderAhead::start() {
  watchRestarted_.store(true, std::memory_order_relaxed);
  return true;
}

bool RenderAhead::seek(uint64_t frame) {
  if (!canSeek_ || stalledAt_.load(std::memory_order_relaxed) != kUnknown) return false;
  Shared& s = *shared_;
  s.seekFrame.store(frame, std::memory_order_relaxed);
  seekAsked_ = s.seekAsked.fetch_add(1, std::memory_order_release) + 1;
  seekTarget_ = frame;
  seeking_ = true;
  // The time until the worker answers counts as a stall, from now.
  starving_ = false;
  s.worker.wake();
  return true;
}

void RenderAhead::waitUntilReady(size_t frames) {
  Shared& s = *shared_;
  const size_t samples = std::min(frames, kRingFrames) * kMixChannels;
  for (;;) {
    const uint32_t seen = s.framesMade.load(std::memory_order_acquire);
    if (seekSettled() && (s.ring.read_available() >= samples || s.ended.load(std::memory_order_acquire))) return;
    s.framesMade.wait(seen, std::memory_order_acquire);
  }
}

}  // namespace tl::audio
