// "Open with" for a player that runs already: the running player owns the name org.tonlark.Tonlark
// on the session bus and takes lists of files through the method Enqueue(as) of the interface
// org.tonlark.Enqueue1 at /org/tonlark/Tonlark; `tonlark --enqueue` calls it. GDBus does both in
// the module "enqueue" (tonlark-enqueue.so), loaded only by a player that joins a session bus and
// by `--enqueue`.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/host_module_abi.h"

namespace tl::host::bus {

// While it lives, the player's name is served on the bus; it stops (and frees the name) when it goes.
class EnqueueService {
 public:
  virtual ~EnqueueService() = default;
};

enum class HandOver { Delivered, NoPlayer, Failed };

class EnqueueModule {
 public:
  static constexpr runtime::HostModuleAbi kAbi{"enqueue", 1, "the enqueue module"};

  // Serves the name at `address` on a thread of its own, which calls `received` with each list of
  // host paths as a caller gave it. Another player holding the name leaves this one unnamed.
  virtual std::unique_ptr<EnqueueService> serve(const std::string& address,
                                                std::function<void(std::vector<std::string>)> received) = 0;
  // Hands `paths` to the player that owns the name: NoPlayer when none does; Failed (with `why`)
  // when the bus or the player does not answer.
  virtual HandOver handOver(const std::string& address, const std::vector<std::string>& paths, std::string& why) = 0;

 protected:
  ~EnqueueModule() = default;
};

}  // namespace tl::host::bus
