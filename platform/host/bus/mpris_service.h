// The MPRIS 2 service on a D-Bus session bus: the objects org.mpris.MediaPlayer2 and
// org.mpris.MediaPlayer2.Player under the name org.mpris.MediaPlayer2.tonlark. GDBus serves it in
// the module "bus" (tonlark-bus.so), loaded only when a session bus is joined, on a thread of its
// own that never calls USER or the program: media commands wait in a queue for the program's
// thread, and the player's state comes back through publish().
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media_state.h"
#include "runtime/host_module_abi.h"

namespace tl::host::bus {

// The caller of one bus request, answered once from any thread: answer() replies with success,
// refuse() with an error that says why; a call dropped unanswered (the player closing) replies
// with an error.
class PendingCall {
 public:
  virtual ~PendingCall() = default;
  virtual void answer() = 0;
  virtual void refuse(const std::string& why) = 0;
};

struct Request {
  MediaCommand command = MediaCommand::Play;
  double value = 0;                     // SetLoop and SetShuffle: 1 for on; SetVolume: the gain
  std::unique_ptr<PendingCall> caller;  // none for a property written: its answer has gone
  int64_t microseconds = 0;             // Seek: the offset; SetPosition: the position
  std::string trackId = {};             // SetPosition: the track it means
};

// The D-Bus address of a unix socket, escaped as addresses need.
std::string unixSocketAddress(const std::string& socketPath);

class MprisService {
 public:
  virtual ~MprisService() = default;
  // Program thread: the state to show; PropertiesChanged goes out for what differs from the last.
  virtual void publish(const PlayerState& state) = 0;
  // False once the bus could not be reached (or the service stopped): no request will come.
  virtual bool available() const = 0;
  // Program thread: the oldest waiting request, waiting up to `limit` for one (never blocks on
  // the bus thread itself, only on the queue).
  virtual std::optional<Request> takeRequest(std::chrono::milliseconds limit = std::chrono::milliseconds(0)) = 0;
  // Program thread: the open device's position now (none: nothing plays); `advancing` while it
  // plays in real time, so that Position read later counts on from it.
  virtual void publishPosition(std::optional<int64_t> positionUs, bool advancing) = 0;
  // Program thread: a seek moved the play to `positionUs`; sends Seeked.
  virtual void seeked(int64_t positionUs) = 0;
};

class BusModule {
 public:
  static constexpr runtime::HostModuleAbi kAbi{"bus", 3, "the desktop bus module"};

  // Connects to the bus at `address` on the service's thread and serves there; when a request
  // arrives, `wake` is called on that thread. A bus that cannot be reached leaves the service
  // silent: no request ever comes.
  virtual std::unique_ptr<MprisService> serve(const std::string& address, std::function<void()> wake) = 0;

 protected:
  ~BusModule() = default;
};

// The service from the module, loaded on the first call; null (and logged) when it cannot be loaded.
std::unique_ptr<MprisService> serveMpris(const std::string& address, std::function<void()> wake);

}  // namespace tl::host::bus
