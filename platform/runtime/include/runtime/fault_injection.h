// Fault injection for tests: make the Nth call of a named operation fail.
// Armed from code or from TONLARK_FAULTS ("GlobalAlloc:2,waveOutWrite:1": the 2nd
// GlobalAlloc and the 1st waveOutWrite fail; "name:3+" fails the 3rd call and every later one).
#pragma once

#include <string>
#include <string_view>

namespace tl::runtime {

// Counts one call of `operation`; true when this call is to fail.
bool injectFault(std::string_view operation);
void armFault(const std::string& operation, unsigned nthCall, bool andLater = false);
bool armFaultsFromSpec(std::string_view spec);  // false when the spec is malformed
void clearFaults();
// Counts one call of `operation` and, when this call is to fail, holds the calling thread until
// the fault is cleared (clearFaults): a library call that hangs, for the thread that waits on it.
void stallOnFault(std::string_view operation);

}  // namespace tl::runtime
