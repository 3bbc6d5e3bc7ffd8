// Completions that the audio side raises (a block played, a play ended) reach the program through
// a preallocated lock-free queue that the program's message loop empties: there they are logged and
// posted, so the audio thread neither writes the log nor takes USER's queue lock. Where the mixer
// runs on the program's clock (the virtual clock) a completion is delivered at once, as before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tl::audio {

struct Completion {
  // Runs on the program's thread with the record itself: logs the event and posts the message.
  void (*deliver)(const Completion& completion) = nullptr;
  uintptr_t window = 0;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// Records the queue holds; one more waiting than that is delivered at once rather than lost.
constexpr size_t kCompletionCapacity = 1024;

// Audio side: whether a completion raised now is queued or, on the virtual clock, delivered. When
// the program is so far behind that the queue is full, a device keeps what has finished until a
// later pass finds room, so that the audio thread never delivers a completion itself.
bool completionHasRoom();
// Audio side (one thread at a time): queues the completion on a real-time clock, delivers it at
// once on the virtual clock. Never blocks and never allocates while the queue has room.
void raiseCompletion(const Completion& completion);
// Program's thread, the queue's one reader: delivers every completion waiting, oldest first.
// MMSYSTEM's notification funnel calls it from the message loop and before it posts anything
// itself, so that messages keep the order in which their causes happened.
void deliverCompletions();
// Tests and task reset: drops every completion waiting, delivering nothing.
void dropCompletions();

// The reader's wake-up: the output driver asks for it (off the audio thread) once completions are
// waiting; the message loop installs a function that ends its wait.
using CompletionWaker = void (*)();
void setCompletionWaker(CompletionWaker waker);
// Audio side: true once after completions were queued since the last call.
bool takeCompletionSignal();
// Any thread but the audio thread: calls the installed waker, if any.
void wakeCompletionReader();

}  // namespace tl::audio
