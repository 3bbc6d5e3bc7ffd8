// One player for the desktop's "Open with": `tonlark --enqueue FILE...` hands its files to the
// player that runs already, over the session bus (sessionBusAddress), where they are queued as one
// drop; only when none runs does the process start a player itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tl::host::bus {

class EnqueueService;

// The running player's side, for interactive runs on a session bus: serves the name while the
// result lives and calls `received` on the bus thread with each list of files handed over.
// Null when there is no bus to serve on or the module cannot be loaded.
std::shared_ptr<EnqueueService> receiveEnqueuedFiles(bool scripted,
                                                     std::function<void(std::vector<std::string>)> received);

// `--enqueue`'s side: true when a running player took `paths`; false when none runs or the bus
// cannot be reached, said on standard error unless it is simply that no player runs.
bool handToRunningPlayer(const std::vector<std::string>& paths);

}  // namespace tl::host::bus
