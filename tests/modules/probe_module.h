// The interface of the test modules built beside this test: tonlark-probe.so offers it, and so
// does tonlark-impostor.so under the probe's name.
#pragma once

#include "runtime/host_module_abi.h"

namespace tl::test {

class ProbeModule {
 public:
  static constexpr runtime::HostModuleAbi kAbi{"probe", 2, "the probe module"};
  virtual int answer() const = 0;

 protected:
  ~ProbeModule() = default;
};

}  // namespace tl::test
