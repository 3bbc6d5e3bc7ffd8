#include "runtime/worker.h"

#include <utility>

namespace tl::runtime {

void Worker::start(std::function<void()> loop) { thread_ = std::thread(std::move(loop)); }

void Worker::stop() {
  if (!thread_.joinable()) return;
  stopping_.store(true);
  wakes_.fetch_add(1);
  wakes_.notify_one();
  thread_.join();
}

void Worker::wake() {
  wakes_.fetch_add(1);
  if (sleeping_.load()) wakes_.notify_one();
}

void Worker::sleep(uint32_t seen) {
  sleeping_.store(true);
  if (!stopping_.load()) wakes_.wait(seen);
  sleeping_.store(false);
}

}  // namespace tl::runtime
