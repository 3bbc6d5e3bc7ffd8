// The control library's classes (placeholder until the classes land).
#include "bwcc/bwcc.h"

namespace tl::bwcc {
bool registerClasses() { return true; }
void unregisterClasses() {}
}  // namespace tl::bwcc
