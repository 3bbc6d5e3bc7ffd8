// Global and local memory handles: accounting and a reset for tests.
#pragma once

#include <cstdint>

namespace tl::kernel {

struct MemoryStats {
  int globalBlocks = 0;
  int globalLocks = 0;  // the sum of the lock counts
  uint64_t globalBytes = 0;
  int localBlocks = 0;
  int localLocks = 0;
};

MemoryStats memoryStats();
// Frees every block and forgets every handle (tests that start over).
void resetMemory();

}  // namespace tl::kernel
