// The MPRIS 2 service on a D-Bus session bus (GDBus): the objects org.mpris.MediaPlayer2 and
// org.mpris.MediaPlayer2.Player under the name org.mpris.MediaPlayer2.tonlark. The bus is served on
// a thread of its own that never calls USER or the program: media commands wait in a queue for the
// program's thread, and the player's state comes back through publish().
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media_player.h"

typedef struct _GDBusMethodInvocation GDBusMethodInvocation;

namespace tl::host::bus {

// The caller of one bus request, answered once from any thread: answer() replies with success;
// a call dropped unanswered (the player closing) replies with an error.
class PendingCall {
 public:
  explicit PendingCall(GDBusMethodInvocation* invocation) : invocation_(invocation) {}
  ~PendingCall();
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;
  void answer();

 private:
  GDBusMethodInvocation* invocation_;
};

struct Request {
  MediaCommand command = MediaCommand::Play;
  std::unique_ptr<PendingCall> caller;
};

// The D-Bus address of a unix socket, escaped as addresses need.
std::string unixSocketAddress(const std::string& socketPath);

class MprisService {
 public:
  // Connects to the bus at `address` on the service's thread and serves there; when a request
  // arrives, `wake` is called on that thread. A bus that cannot be reached leaves the service
  // silent: no request ever comes.
  MprisService(const std::string& address, std::function<void()> wake);
  ~MprisService();
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // Program thread: the state to show; PropertiesChanged goes out for what differs from the last.
  void publish(const PlayerState& state);
  // False once the bus could not be reached (or the service stopped): no request will come.
  bool available() const;
  // Program thread: the oldest waiting request, waiting up to `limit` for one (never blocks on
  // the bus thread itself, only on the queue).
  std::optional<Request> takeRequest(std::chrono::milliseconds limit = std::chrono::milliseconds(0));

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tl::host::bus
