/*
 * Exercises the kernel's global and local memory calls through their Windows API names: lock
 * counting, refusal of bad handles, the local heap's size ceiling, selector-to-handle lookup
 * inside a large block, and injected failures. Each test starts from and leaves an empty heap
 * through resetMemory. The counters liveGlobalBlocks, liveLocalBlocks and memoryStats show whether
 * allocations and frees balance.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "kernel/task.h"
#include "runtime/fault_injection.h"
#include "runtime/task_resources.h"
#include "kernel/memory.h"

#include <windows.h>

namespace tl::kernel {
namespace {

// TearDown clears faults before the reset, so a fault that was armed but never hit cannot fire in
// the next test.
class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { resetMemory(); }
  void TearDown() override {
    runtime::clearFaults();
    resetMemory();
  }
};

TEST_F(MemoryTest, LocksCountAndBlocksAreAccounted) {
  HGLOBAL global = GlobalAlloc(GHND, 1000);
  HLOCAL local = LocalAlloc(LHND, 100);
  ASSERT_NE(global, 0);
  ASSERT_NE(local, 0);
  EXPECT_EQ(liveGlobalBlocks(), 1);
  EXPECT_EQ(liveLocalBlocks(), 1);
  // Two locks on one block return the same pointer and raise the lock count to 2.
  char* first = static_cast<char*>(GlobalLock(global));
  char* second = static_cast<char*>(GlobalLock(global));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first[999], 0);  // zero-initialised
  EXPECT_EQ(memoryStats().globalLocks, 2);
  // GlobalFree reports failure by returning the handle itself and success by returning 0.
  EXPECT_EQ(GlobalFree(global), global);  // a locked block is not freed
  EXPECT_TRUE(GlobalUnlock(global));      // still locked once
  // Here the count drops from 1 to 0, so the result is FALSE, as it is for an unlock at count 0.
  EXPECT_FALSE(GlobalUnlock(global));
  EXPECT_FALSE(GlobalUnlock(global));  // not locked at all
  EXPECT_EQ(GlobalSize(global), 1000u);
  EXPECT_EQ(GlobalFree(global), 0);
  EXPECT_EQ(LocalSize(local), 100u);
  void* near = LocalLock(local);
  // LocalHandle maps a locked pointer back to the handle that owns it.
  EXPECT_EQ(LocalHandle(near), local);
  LocalUnlock(local);
  EXPECT_EQ(LocalFree(local), 0);
  EXPECT_EQ(liveGlobalBlocks(), 0);
  EXPECT_EQ(liveLocalBlocks(), 0);
}

TEST_F(MemoryTest, StaleAndMadeUpHandlesAreRefused) {
  HGLOBAL global = GlobalAlloc(GHND, 16);
  HLOCAL local = LocalAlloc(LHND, 16);
  ASSERT_EQ(GlobalFree(global), 0);
  // The bad handles are a freed handle, zero, an arbitrary number and a local handle passed as a
  // global one. Every global call must refuse each of them in its own way.
  for (HGLOBAL bad : {global, static_cast<HGLOBAL>(0), static_cast<HGLOBAL>(0x7777), static_cast<HGLOBAL>(local)}) {
    EXPECT_EQ(GlobalLock(bad), nullptr) << bad;
    EXPECT_FALSE(GlobalUnlock(bad));
    EXPECT_EQ(GlobalFree(bad), bad);
    EXPECT_EQ(GlobalSize(bad), 0u);
    EXPECT_EQ(GlobalHandle(bad), 0u);
  }
  EXPECT_EQ(LocalLock(static_cast<HLOCAL>(0x7777)), nullptr);
  EXPECT_EQ(LocalFree(static_cast<HLOCAL>(0x7777)), 0x7777);
  // The address of a stack variable lies outside the local heap, so it has no handle.
  EXPECT_EQ(LocalHandle(&global), 0);
  // A freed number is not handed out again soon.
  std::set<HGLOBAL> seen{global};
  for (int i = 0; i < 100; ++i) {
    HGLOBAL fresh = GlobalAlloc(GHND, 16);
    // Each of the 100 cycles must return a number not seen before, including the freed one.
    EXPECT_TRUE(seen.insert(fresh).second) << fresh;
    GlobalFree(fresh);
  }
}

TEST_F(MemoryTest, TheLocalHeapHoldsBlocksBelow64K) {
  // 65536 bytes is refused, while 65535 fits.
  EXPECT_EQ(LocalAlloc(LHND, 65536), 0);
  HLOCAL largest = LocalAlloc(LHND, 65535);
  EXPECT_NE(largest, 0);
  HLOCAL empty = LocalAlloc(LHND, 0);
  ASSERT_NE(empty, 0);
  // A zero-size block gets a handle, but locking it yields no pointer.
  EXPECT_EQ(LocalLock(empty), nullptr);
  EXPECT_EQ(LocalFree(empty), 0);
  EXPECT_EQ(LocalFree(largest), 0);
}

TEST_F(MemoryTest, AGlobalBlockOfManyMegabytesIsOneBlock) {
  // 96 << 20 is 100663296 bytes.
  constexpr DWORD kSize = 96u << 20;
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, kSize);
  ASSERT_NE(global, 0);
  char* data = static_cast<char*>(GlobalLock(global));
  ASSERT_NE(data, nullptr);
  data[kSize - 1] = 'z';
  EXPECT_EQ(GlobalSize(global), kSize);
  EXPECT_EQ(memoryStats().globalBytes, kSize);
  // The selector of any pointer into the block leads back to its handle.
  for (DWORD offset : {0u, 70000u, kSize - 1}) {
    // Only the low word of GlobalHandle's result is compared with the handle.
    EXPECT_EQ(LOWORD(GlobalHandle(SELECTOROF(data + offset))), global) << offset;
  }
  // The address one past the end of the block maps to selector 0.
  EXPECT_EQ(SELECTOROF(data + kSize), 0u);
  GlobalUnlock(global);
  EXPECT_EQ(GlobalFree(global), 0);
}

TEST_F(MemoryTest, FaultsFailTheNthCallOfTheirKind) {
  runtime::armFault("GlobalAlloc", 2);
  // Because of its third argument, this fault fails the second LocalLock as well as the first, and
  // no lock is counted.
  runtime::armFault("LocalLock", 1, true);
  HGLOBAL first = GlobalAlloc(GHND, 8);
  EXPECT_NE(first, 0);
  EXPECT_EQ(GlobalAlloc(GHND, 8), 0);
  HGLOBAL third = GlobalAlloc(GHND, 8);
  EXPECT_NE(third, 0);
  // The second allocation failed, so only the first and third blocks are live.
  EXPECT_EQ(liveGlobalBlocks(), 2);

  HLOCAL local = LocalAlloc(LHND, 8);
  EXPECT_EQ(LocalLock(local), nullptr);
  EXPECT_EQ(LocalLock(local), nullptr);
  EXPECT_EQ(memoryStats().localLocks, 0);

  // The spec form "name:n" arms several faults at once.
  ASSERT_TRUE(runtime::armFaultsFromSpec("GlobalLock:1,LocalAlloc:1"));
  EXPECT_EQ(GlobalLock(first), nullptr);
  EXPECT_NE(GlobalLock(first), nullptr);
  EXPECT_EQ(LocalAlloc(LHND, 8), 0);
  // The task's own resource count agrees: two global blocks.
  EXPECT_EQ(runtime::currentTaskResources().globalBlocks, 2);
}

}  // namespace
}  // namespace tl::kernel
