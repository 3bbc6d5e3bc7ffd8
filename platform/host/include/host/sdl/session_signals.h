// SIGTERM (a logout, `kill`), SIGINT (Ctrl+C) and SIGHUP (the terminal gone) as the desktop's
// request to end the program: a thread of its own takes them and hands each to USER
// (user/session_end.h), so the program closes through its own close sequence.
#pragma once

#include <atomic>
#include <thread>

namespace tl::host {

class SessionSignals {
 public:
  // Blocks the three signals in the calling thread, so every thread started after it inherits
  // the mask and only the watcher takes them: make it before any other thread.
  SessionSignals();
  // Stops the watcher; the signals stay blocked, so one that comes later is lost, not fatal.
  ~SessionSignals();
  SessionSignals(const SessionSignals&) = delete;
  SessionSignals& operator=(const SessionSignals&) = delete;

 private:
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

}  // namespace tl::host
