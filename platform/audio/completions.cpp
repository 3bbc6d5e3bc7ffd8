/*
 * Keeps one static queue of completions. On a real-time clock, raiseCompletion pushes records from
 * the audio side and sets a signal, and deliverCompletions drains them on the program's thread.
 * The output driver reads that signal through takeCompletionSignal and calls the installed waker.
 */
#include "audio/completions.h"

#include <atomic>

#include <boost/lockfree/spsc_queue.hpp>

#include "runtime/clock.h"

namespace tl::audio {
namespace {

struct CompletionQueue {
  boost::lockfree::spsc_queue<Completion, boost::lockfree::capacity<kCompletionCapacity>> records;
  std::atomic<bool> signal{false};
  std::atomic<CompletionWaker> waker{nullptr};
};

CompletionQueue& theQueue() {
  static CompletionQueue queue;
  return queue;
}

}  // namespace

bool completionHasRoom() { return runtime::clockIsVirtual() || theQueue().records.write_available() > 0; }

void raiseCompletion(const Completion& completion) {
  // On the virtual clock, or when the queue is full, the record is delivered here instead of being
  // lost. Only a queued record raises the signal.
  if (runtime::clockIsVirtual() || !theQueue().records.push(completion)) {
    completion.deliver(completion);
    return;
  }
  theQueue().signal.store(true, std::memory_order_release);
}

void deliverCompletions() {
  theQueue().records.consume_all([](const Completion& completion) { completion.deliver(completion); });
}

void dropCompletions() {
  theQueue().records.consume_all([](const Completion&) {});
  theQueue().signal.store(false, std::memory_order_relaxed);
}

void setCompletionWaker(CompletionWaker waker) { theQueue().waker.store(waker, std::memory_order_release); }

// Exchanging with false makes each signal true for one call only.
bool takeCompletionSignal() { return theQueue().signal.exchange(false, std::memory_order_acq_rel); }

void wakeCompletionReader() {
  if (CompletionWaker waker = theQueue().waker.load(std::memory_order_acquire)) waker();
}

}  // namespace tl::audio
