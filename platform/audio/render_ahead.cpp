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

  std::unique_ptr<FrameSource> source;  // the worker's alone; it goes on the worker at the end
  boost::lockfree::spsc_queue<float> ring;
  std::vector<float> taken;  // the reader's buffer, one chunk
  std::atomic<bool> ended{false};
  std::atomic<bool> failed{false};
  std::atomic<uint64_t> playEnd{kUnknown};
  std::atomic<uint32_t> framesMade{0};  // bumped by the worker to wake a waiting reader
  runtime::Worker worker;                // last: it stops before the rest goes
};

RenderAhead::RenderAhead(std::unique_ptr<FrameSource> source)
    : FrameFeed(source->lengthFrames()), shared_(std::make_shared<Shared>(std::move(source))) {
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

void RenderAhead::Shared::work() {
  std::vector<float> chunk(kChunkSamples);
  uint64_t made = 0;
  notePlayEnd(made, false);
  bool done = source->finished();
  while (!done && !worker.stopping()) {
    const uint32_t seen = worker.wakes();
    if (ring.write_available() < kChunkSamples) {
      worker.sleep(seen);
      continue;
    }
    runtime::stallOnFault("decodeStall");
    std::fill(chunk.begin(), chunk.end(), 0.0f);
    const size_t count = std::min(source->read(chunk.data(), kChunkFrames), kChunkFrames);
    ring.push(chunk.data(), count * kMixChannels);
    made += count;
    notePlayEnd(made, false);
    done = count < kChunkFrames || source->finished();
    if (!done) signalFrames();
  }
  if (done) {
    notePlayEnd(made, true);
    ended.store(true, std::memory_order_release);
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

size_t RenderAhead::mixInto(float* mix, size_t frames) {
  if (stalledAt_.load(std::memory_order_relaxed) != kUnknown) return 0;
  Shared& s = *shared_;
  size_t mixed = 0;
  while (mixed < frames) {
    const size_t wanted = std::min(frames - mixed, kChunkFrames) * kMixChannels;
    const size_t got = s.ring.pop(s.taken.data(), wanted);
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
  return shared_->ended.load(std::memory_order_acquire) && shared_->ring.read_available() == 0;
}

uint64_t RenderAhead::playEndFrame() const {
  const uint64_t stalledAt = stalledAt_.load(std::memory_order_acquire);
  return stalledAt != kUnknown ? stalledAt : shared_->playEnd.load(std::memory_order_acquire);
}

bool RenderAhead::failed() const {
  if (stalledAt_.load(std::memory_order_acquire) != kUnknown) return true;
  return playEndFrame() != kUnknown && shared_->failed.load(std::memory_order_relaxed);
}

bool RenderAhead::start() {
  watchRestarted_.store(true, std::memory_order_relaxed);
  return true;
}

void RenderAhead::waitUntilReady(size_t frames) {
  Shared& s = *shared_;
  const size_t samples = std::min(frames, kRingFrames) * kMixChannels;
  for (;;) {
    const uint32_t seen = s.framesMade.load(std::memory_order_acquire);
    if (s.ring.read_available() >= samples || s.ended.load(std::memory_order_acquire)) return;
    s.framesMade.wait(seen, std::memory_order_acquire);
  }
}

}  // namespace tl::audio
