/*
 * Lets one running player take files that a later launch hands it over the session bus.
 * receiveEnqueuedFiles serves the enqueue name through the host module unless the run is scripted.
 * handToRunningPlayer sends paths to whoever holds that name. Either function gives up at once
 * when no session bus address or no module is found.
 */
#include "host/bus/enqueue.h"

#include <iostream>
#include <optional>

#include "enqueue_service.h"
#include "host/bus/desktop_bus.h"
#include "runtime/host_module.h"

namespace tl::host::bus {

std::shared_ptr<EnqueueService> receiveEnqueuedFiles(bool scripted,
                                                     std::function<void(std::vector<std::string>)> received) {
  // A scripted run stays deterministic: files from outside never reach it.
  std::optional<std::string> address = scripted ? std::nullopt : sessionBusAddress(false);
  if (!address) return nullptr;
  EnqueueModule* module = runtime::hostModule<EnqueueModule>();
  if (!module) return nullptr;
  return module->serve(*address, std::move(received));
}

bool handToRunningPlayer(const std::vector<std::string>& paths) {
  std::optional<std::string> address = sessionBusAddress(false);
  if (!address) return false;
  std::string why;
  EnqueueModule* module = runtime::hostModule<EnqueueModule>(&why);
  // A missing module counts as Failed, so `why` then carries the module loader's reason. Only
  // Failed is reported on stderr, and both NoPlayer and Failed return false so that the caller
  // starts a player itself.
  HandOver result = module ? module->handOver(*address, paths, why) : HandOver::Failed;
  if (result == HandOver::Failed) std::cerr << "tonlark: cannot reach a running player (" << why << "); starting one\n";
  return result == HandOver::Delivered;
}

}  // namespace tl::host::bus
