// The program's side of the sdl display: its module is loaded when a window is to be shown.
#include "host/display/display_loader.h"

#include "display_module.h"
#include "runtime/host_module.h"

namespace tl::host {

std::unique_ptr<user::DisplayDriver> loadSdlDisplay(std::string* whyNot) {
  std::string why;
  const auto* module = static_cast<const DisplayModule*>(runtime::loadHostModule(DisplayModule::kAbi, &why));
  if (!module) {
    if (whyNot)
      *whyNot = std::string(DisplayModule::kAbi.title) + " (tonlark-" + DisplayModule::kAbi.name + ".so) cannot be loaded: " + why;
    return nullptr;
  }
  return module->createDisplay(whyNot);
}

}  // namespace tl::host
