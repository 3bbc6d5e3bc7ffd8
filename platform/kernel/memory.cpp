// Movable memory handles over host memory. Blocks never move, so a lock is a count and a
// pointer; handles are checked numbers of one handle table shared by both heaps.
#include "memory.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "base/handle_table.h"
#include "runtime/fault_injection.h"
#include "kernel/task.h"

#include <windows.h>

namespace tl::kernel {
namespace {

enum class Heap { Global, Local };

constexpr uint32_t kLocalHeapLimit = 65536;
// Blocks from this size on are mapped directly and prefaulted in one go.
constexpr uint32_t kMappedBlockSize = 1u << 20;

struct Block {
  Heap heap;
  uint32_t size = 0;
  char* data = nullptr;
  bool mapped = false;
  unsigned locks = 0;
};

// One lock guards the numbers and the address index together, so the table inside is unlocked.
class HandleTable {
 public:
  ~HandleTable() { clear(); }

  // 0 when no handle is left or the host has not the memory.
  WORD allocate(Heap heap, uint32_t size) {
    std::lock_guard lock(mutex_);
    WORD handle = blocks_.add(Block{heap, size});
    if (handle == 0 || size == 0) return handle;
    Block& block = *blocks_.find(handle);
    block.mapped = size >= kMappedBlockSize;
    block.data = block.mapped ? mapBlock(size) : static_cast<char*>(std::calloc(1, size));
    if (!block.data) {
      blocks_.remove(handle);
      return 0;
    }
    starts_[block.data] = handle;
    return handle;
  }

  // Null for a handle that is not a live block of that heap, or a block of size 0.
  char* lock(Heap heap, WORD handle) {
    std::lock_guard lock(mutex_);
    Block* block = find(heap, handle);
    if (!block || !block->data) return nullptr;
    ++block->locks;
    return block->data;
  }

  // True while the block stays locked, as Windows reports it.
  bool unlock(Heap heap, WORD handle) {
    std::lock_guard lock(mutex_);
    Block* block = find(heap, handle);
    if (!block || block->locks == 0) return false;
    return --block->locks > 0;
  }

  // A locked block is not freed (the handle comes back, as for a stale one).
  bool free(Heap heap, WORD handle) {
    std::lock_guard lock(mutex_);
    Block* block = find(heap, handle);
    if (!block || block->locks > 0) return false;
    release(*block);
    blocks_.remove(handle);
    return true;
  }

  uint32_t size(Heap heap, WORD handle) {
    std::lock_guard lock(mutex_);
    Block* block = find(heap, handle);
    return block ? block->size : 0;
  }

  bool live(Heap heap, WORD handle) {
    std::lock_guard lock(mutex_);
    return find(heap, handle) != nullptr;
  }

  // The block of that heap whose bytes hold `pointer`; 0 when none.
  WORD owner(Heap heap, const void* pointer) {
    std::lock_guard lock(mutex_);
    const char* address = static_cast<const char*>(pointer);
    auto it = starts_.upper_bound(address);
    if (it == starts_.begin()) return 0;
    --it;
    Block* block = find(heap, it->second);
    if (!block || address >= block->data + block->size) return 0;
    return it->second;
  }

  MemoryStats stats() {
    std::lock_guard lock(mutex_);
    MemoryStats stats;
    blocks_.forEach([&](WORD, const Block& block) {
      if (block.heap == Heap::Global) {
        ++stats.globalBlocks;
        stats.globalLocks += static_cast<int>(block.locks);
        stats.globalBytes += block.size;
      } else {
        ++stats.localBlocks;
        stats.localLocks += static_cast<int>(block.locks);
      }
    });
    return stats;
  }

  void clear() {
    std::lock_guard lock(mutex_);
    for (Block& block : blocks_.takeAll()) release(block);
    starts_.clear();
  }

 private:
  // Large pages where the host allows them, prefaulted in bulk so that a big read into the
  // block does not take one page fault per page.
  static char* mapBlock(uint32_t size) {
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    ::madvise(memory, size, MADV_HUGEPAGE);
    if (::madvise(memory, size, MADV_POPULATE_WRITE) != 0 && errno != EINVAL) {
      ::munmap(memory, size);  // the memory is not there
      return nullptr;
    }
    return static_cast<char*>(memory);
  }

  void release(Block& block) {
    if (!block.data) return;
    starts_.erase(block.data);
    if (block.mapped) {
      ::munmap(block.data, block.size);
    } else {
      std::free(block.data);
    }
    block.data = nullptr;
  }

  Block* find(Heap heap, UINT handle) {
    Block* block = blocks_.find(handle);
    return block && block->heap == heap ? block : nullptr;
  }

  std::mutex mutex_;
  base::HandleTable<Block> blocks_;
  std::map<const char*, WORD> starts_;
};

HandleTable& handles() {
  static HandleTable table;
  return table;
}

}  // namespace

MemoryStats memoryStats() { return handles().stats(); }
void resetMemory() { handles().clear(); }
int liveGlobalBlocks() { return memoryStats().globalBlocks; }
int liveLocalBlocks() { return memoryStats().localBlocks; }

}  // namespace tl::kernel

using tl::kernel::handles;
using tl::kernel::Heap;

HGLOBAL GlobalAlloc(UINT, DWORD dwBytes) {
  if (tl::runtime::injectFault("GlobalAlloc")) return 0;
  return handles().allocate(Heap::Global, dwBytes);
}

void FAR* GlobalLock(HGLOBAL hMem) {
  if (tl::runtime::injectFault("GlobalLock")) return nullptr;
  return handles().lock(Heap::Global, hMem);
}

BOOL GlobalUnlock(HGLOBAL hMem) { return handles().unlock(Heap::Global, hMem); }

HGLOBAL GlobalFree(HGLOBAL hMem) { return handles().free(Heap::Global, hMem) ? 0 : hMem; }

DWORD GlobalHandle(UINT uSelector) {
  WORD handle = static_cast<WORD>(uSelector);
  if (uSelector > 0xFFFF || !handles().live(Heap::Global, handle)) return 0;
  return static_cast<DWORD>(MAKELONG(handle, handle));
}

DWORD GlobalSize(HGLOBAL hMem) { return handles().size(Heap::Global, hMem); }

UINT tl_SelectorOf(const void FAR* lp) { return handles().owner(Heap::Global, lp); }

HLOCAL LocalAlloc(UINT, UINT uBytes) {
  if (tl::runtime::injectFault("LocalAlloc")) return 0;
  if (uBytes >= tl::kernel::kLocalHeapLimit) return 0;
  return handles().allocate(Heap::Local, uBytes);
}

void NEAR* LocalLock(HLOCAL hMem) {
  if (tl::runtime::injectFault("LocalLock")) return nullptr;
  return handles().lock(Heap::Local, hMem);
}

BOOL LocalUnlock(HLOCAL hMem) { return handles().unlock(Heap::Local, hMem); }

HLOCAL LocalFree(HLOCAL hMem) { return handles().free(Heap::Local, hMem) ? 0 : hMem; }

HLOCAL LocalHandle(void NEAR* pMem) { return handles().owner(Heap::Local, pMem); }

UINT LocalSize(HLOCAL hMem) { return handles().size(Heap::Local, hMem); }
