// Every test program is a task whose services are connected, as the start-up code connects them,
// and which finds the host modules where the build keeps them (test programs do not sit beside them).
#include "crt/task_state.h"
#include "runtime/host_module.h"

namespace {

const bool connected = [] {
  tl::crt::connectServices();
  tl::runtime::setHostModuleDirectory(TONLARK_MODULE_DIR);
  return true;
}();

}  // namespace
