#include "host/sdl/session_signals.h"

#include <pthread.h>
#include <signal.h>

#include "user/session_end.h"

namespace tl::host {
namespace {

sigset_t endSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

SessionSignals::SessionSignals() {
  sigset_t set = endSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  watcher_ = std::thread([this, set] {
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0 || stopping_.load()) return;
      user::requestSessionEnd();
    }
  });
}

SessionSignals::~SessionSignals() {
  stopping_.store(true);
  // A signal aimed at the watcher ends its wait; it sees `stopping_` and returns.
  pthread_kill(watcher_.native_handle(), SIGHUP);
  watcher_.join();
}

}  // namespace tl::host
