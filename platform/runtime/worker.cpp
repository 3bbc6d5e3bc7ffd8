/*
 * Runs a Worker's loop on its own thread and coordinates sleeping, waking and stopping through the
 * atomic wake count. stop and stopWithin both begin with requestStop. stopWithin learns that the
 * loop has returned from done_, which the thread sets under doneMutex_ after loop() returns. The
 * stall limit is a separate process-wide setting.
 */
#include "runtime/worker.h"

#include <utility>

namespace tl::runtime {
namespace {
std::atomic<int64_t> gStallLimitMs{kDefaultWorkerStallLimit.count()};
}  // namespace

std::chrono::milliseconds workerStallLimit() { return std::chrono::milliseconds(gStallLimitMs.load()); }

void setWorkerStallLimit(std::chrono::milliseconds limit) { gStallLimitMs.store(limit.count()); }

void Worker::start(std::function<void()> loop) {
  thread_ = std::thread([this, loop = std::move(loop)] {
    loop();
    std::lock_guard lock(doneMutex_);
    done_ = true;
    doneSignal_.notify_all();
  });
}

void Worker::requestStop() {
  stopping_.store(true);
  wakes_.fetch_add(1);
  // The count is raised before notifying, so a wait on an older count that begins after this
  // returns at once.
  wakes_.notify_one();
}

void Worker::stop() {
  // A worker never started, or already joined or detached, has nothing to stop.
  if (!thread_.joinable()) return;
  requestStop();
  thread_.join();
}

bool Worker::stopWithin(std::chrono::milliseconds limit) {
  if (!thread_.joinable()) return true;
  requestStop();
  std::unique_lock lock(doneMutex_);
  if (!doneSignal_.wait_for(lock, limit, [this] { return done_; })) {
    // Under the lock: the thread has not yet reached the end of its loop's wrapper, which it
    // passes only after this.
    thread_.detach();
    return false;
  }
  lock.unlock();
  thread_.join();
  return true;
}

void Worker::wake() {
  wakes_.fetch_add(1);
  // Notifies only while the loop says it sleeps; a wait that begins later still returns, because
  // the count changed first.
  if (sleeping_.load()) wakes_.notify_one();
}

void Worker::sleep(uint32_t seen) {
  sleeping_.store(true);
  // seen must come from wakes() before the loop looked for work: any wake since then changes the
  // count and the wait returns at once.
  if (!stopping_.load()) wakes_.wait(seen);
  sleeping_.store(false);
}

}  // namespace tl::runtime
