#include "audio/render_ahead.h"

#include <algorithm>
#include <atomic>
#include <thread>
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
  // Worker's side: carries out a waiting seek; true when one was waiting.
  bool takeSeek(uint64_t& made, bool& done);
  // Worker's side, as it ends: no seek is taken from now on; one asked meanwhile is refused.
  void closeSeeks();

  std::unique_ptr<FrameSource> source;  // the worker's alone; it goes on the worker at the end
  boost::lockfree::spsc_queue<float> ring;
  std::vector<float> taken;  // the reader's buffer, one chunk
  std::atomic<bool> ended{false};
  std::atomic<bool> failed{false};
  std::atomic<uint64_t> playEnd{kUnknown};
  std::atomic<uint32_t> framesMade{0};  // bumped by the worker to wake a waiting reader
  // A seek: the reader asks (Asked, with the frame), the worker seeks and answers (Answered, with
  // whether it could) and pushes nothing more until the reader has emptied the ring (None).
  // Closed once the worker has ended.
  enum SeekPhase : int { None, Asked, Answered, Closed };
  std::atomic<int> seekPhase{None};
  std::atomic<uint64_t> seekFrame{0};
  std::atomic<bool> seekDone{false};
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

bool RenderAhead::Shared::takeSeek(uint64_t& made, bool& done) {
  if (seekPhase.load(std::memory_order_acquire) != Asked) return false;
  const uint64_t frame = seekFrame.load(std::memory_order_relaxed);
  const bool moved = source->seek(frame);
  if (moved) {
    made = frame;
    playEnd.store(kUnknown, std::memory_order_relaxed);
    failed.store(false, std::memory_order_relaxed);
    done = false;
  }
  seekDone.store(moved, std::memory_order_relaxed);
  seekPhase.store(Answered, std::memory_order_release);
  return true;
}

void RenderAhead::Shared::closeSeeks() {
  for (int phase = None; !seekPhase.compare_exchange_strong(phase, Closed); phase = None) {
    if (worker.stopping()) return;
    const uint32_t seen = worker.wakes();
    if (phase == Asked) {
      seekDone.store(false, std::memory_order_relaxed);
      seekPhase.store(Answered, std::memory_order_release);
    } else {
      worker.sleep(seen);  // the reader empties the ring after an answer, then wakes the worker
    }
  }
}

void RenderAhead::Shared::work() {
  std::vector<float> chunk(kChunkSamples);
  uint64_t made = 0;
  notePlayEnd(made, false);
  bool done = source->finished();
  while (!done && !worker.stopping()) {
    const uint32_t seen = worker.wakes();
    if (takeSeek(made, done)) continue;
    if (seekPhase.load(std::memory_order_acquire) != None || ring.write_available() < kChunkSamples) {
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
  closeSeeks();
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

bool RenderAhead::seek(uint64_t frame) {
  Shared& s = *shared_;
  if (stalledAt_.load(std::memory_order_relaxed) != kUnknown) return false;
  s.seekFrame.store(frame, std::memory_order_relaxed);
  // The worker ends once the source has been read to its end; no seek is taken after that.
  int phase = Shared::None;
  if (!s.seekPhase.compare_exchange_strong(phase, Shared::Asked, std::memory_order_acq_rel)) return false;
  s.worker.wake();
  const auto limit = std::chrono::steady_clock::now() + runtime::workerStallLimit();
  // The worker answers within its chunk's decoding; a short nap keeps the deadline in view.
  while (s.seekPhase.load(std::memory_order_acquire) != Shared::Answered) {
    if (std::chrono::steady_clock::now() > limit) {
      stalledAt_.store(mixedFrames_, std::memory_order_release);
      s.worker.requestStop();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool moved = s.seekDone.load(std::memory_order_relaxed);
  if (moved) {
    // Everything in the ring was read before the seek; the worker adds nothing until it is gone.
    while (s.ring.pop(s.taken.data(), s.taken.size()) > 0) {
    }
    mixedFrames_ = frame;
    starving_ = false;
  }
  s.seekPhase.store(Shared::None, std::memory_order_release);
  s.worker.wake();
  return moved;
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
