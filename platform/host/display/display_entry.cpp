// The display module's entry: hands out the sdl display driver.
#include "display_module.h"
#include "host/sdl/sdl_display.h"

namespace tl::host {
namespace {

class SdlDisplayModule final : public DisplayModule {
 public:
  std::unique_ptr<user::DisplayDriver> createDisplay(std::string* whyNot) const override {
    return createSdlDisplay(whyNot);
  }
};

}  // namespace
}  // namespace tl::host

extern "C" __attribute__((visibility("default"))) void* tonlark_module(const tl::runtime::HostModuleAbi* wanted) {
  static tl::host::SdlDisplayModule module;
  return tl::runtime::offerHostModule<tl::host::DisplayModule>(module, *wanted);
}
