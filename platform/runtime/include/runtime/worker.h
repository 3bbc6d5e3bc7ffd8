// A thread of its own that runs a loop ahead of its reader (a decoder filling a ring or a queue
// of pictures) until the loop returns or the owner stops it. The loop sleeps on a wake-up count
// when it has nothing to do; the reader wakes it once it has made room. Waking never locks, so an
// audio thread may do it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tl::runtime {

class Worker {
 public:
  Worker() = default;
  // Stops the loop and waits for it.
  ~Worker() { stop(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts the thread on `loop`, once.
  void start(std::function<void()> loop);
  // Asks the loop to stop, wakes it and waits for it to return.
  void stop();
  // As stop(), but waits at most `limit`: false when the loop has not returned by then, and the
  // thread is left to end by itself. A loop that may be left so holds a share of all it uses,
  // this Worker included, so that the last of it goes when the thread ends.
  bool stopWithin(std::chrono::milliseconds limit);
  // Either side: asks the loop to stop without waiting for it. Never locks.
  void requestStop();

  // Either side: wakes the loop if it sleeps.
  void wake();

  // The loop's side: true once stop() was called.
  bool stopping() const { return stopping_.load(); }
  // The loop's side: the count to sleep on, taken before looking for something to do.
  uint32_t wakes() const { return wakes_.load(); }
  // The loop's side: sleeps until woken after `seen` was taken, unless stopping.
  void sleep(uint32_t seen);

 private:
  std::atomic<uint32_t> wakes_{0};
  std::atomic<bool> sleeping_{false};
  std::atomic<bool> stopping_{false};
  std::mutex doneMutex_;
  std::condition_variable doneSignal_;
  bool done_ = false;  // the loop has returned
  std::thread thread_;
};

// How long a reader waits on a worker that gives it nothing (a decoder that hangs in a library
// call) before it treats the worker's file as failed and leaves the worker behind.
inline constexpr std::chrono::milliseconds kDefaultWorkerStallLimit{5000};
std::chrono::milliseconds workerStallLimit();
// For tests.
void setWorkerStallLimit(std::chrono::milliseconds limit);

}  // namespace tl::runtime
