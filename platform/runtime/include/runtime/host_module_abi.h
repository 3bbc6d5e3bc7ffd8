// What a host module and the program agree on (runtime/host_module.h loads the modules). A
// module offers one interface, an abstract class that names its module and version:
//   static constexpr runtime::HostModuleAbi kAbi{"decode", 1, "the decoder module"};
// and exports one C function, its entry, that hands out its object for that interface:
//   extern "C" __attribute__((visibility("default"))) void* tonlark_module(const tl::runtime::HostModuleAbi* wanted) {
//     static SndfileModule module;
//     return tl::runtime::offerHostModule<DecoderModule>(module, *wanted);
//   }
// A module links nothing of the platform: this header is all it uses of it.
#pragma once

#include <cstdint>
#include <cstring>

namespace tl::runtime {

struct HostModuleAbi {
  const char* name;   // the module's file is tonlark-NAME.so
  uint32_t version;   // raised whenever the interface changes shape
  const char* title;  // how a refusal names it: "the decoder module"
};

// The entry every module exports, and its type.
constexpr const char* kHostModuleEntry = "tonlark_module";
using HostModuleEntry = void* (*)(const HostModuleAbi* wanted);

// For a module's entry: `object` when the program wants the interface this module was built
// with; null when it wants another module or another version of the interface.
template <class Interface>
void* offerHostModule(Interface& object, const HostModuleAbi& wanted) {
  const HostModuleAbi& built = Interface::kAbi;
  if (wanted.version != built.version || std::strcmp(wanted.name, built.name) != 0) return nullptr;
  return static_cast<void*>(&object);
}

}  // namespace tl::runtime
