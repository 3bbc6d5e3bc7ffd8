// A module built for the probe interface at its current version.
#include "probe_module.h"

namespace {

class Probe final : public tl::test::ProbeModule {
 public:
  int answer() const override { return 42; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void* tonlark_module(const tl::runtime::HostModuleAbi* wanted) {
  static Probe probe;
  return tl::runtime::offerHostModule<tl::test::ProbeModule>(probe, *wanted);
}
