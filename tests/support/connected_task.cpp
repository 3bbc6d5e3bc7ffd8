// Every test program is a task whose services are connected, as the start-up code connects them.
#include "crt/task_state.h"

namespace {

const bool connected = [] {
  tl::crt::connectServices();
  return true;
}();

}  // namespace
