// A thread of its own that runs a loop ahead of its reader (a decoder filling a ring or a queue
// of pictures) until the loop returns or the owner stops it. The loop sleeps on a wake-up count
// when it has nothing to do; the reader wakes it once it has made room. Waking never locks, so an
// audio thread may do it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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
  std::thread thread_;
};

}  // namespace tl::runtime
