// Parts of the host that only some sessions need (the MIDI synthesizer, the compressed-audio
// decoders, the rate converter, the desktop bus) are shared modules loaded on first use, so that a
// session pays at start-up only for what it uses. A module is tonlark-NAME.so in lib/tonlark beside
// the player's bin/ directory (installed) or in lib/tonlark of the player's own directory (build
// tree), and exports one entry (runtime/host_module_abi.h). Modules stay loaded until the process ends.
#pragma once

#include <string>

#include "runtime/host_module_abi.h"

namespace tl::runtime {

// The object that module `abi.name` offers for `abi`, loading the module on the first call; null
// when it cannot be loaded, has no entry or was built for another version of the interface, logged
// once per failed attempt as {"event":"module-error","module":NAME,"why":...}, the reason also in
// `why` when given. Any thread.
void* loadHostModule(const HostModuleAbi& abi, std::string* why = nullptr);

// The same as the interface that names its module in Interface::kAbi; on failure `why` (when
// given) says that the module cannot be loaded.
template <class Interface>
Interface* hostModule(std::string* why = nullptr) {
  auto* object = static_cast<Interface*>(loadHostModule(Interface::kAbi));
  if (!object && why) *why = std::string(Interface::kAbi.title) + " cannot be loaded";
  return object;
}

// Looks for modules in `directory` only (test programs, which do not sit beside their modules);
// an empty directory restores the search beside the executable.
void setHostModuleDirectory(const std::string& directory);

}  // namespace tl::runtime
