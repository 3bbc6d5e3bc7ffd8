/*
 * Stores a list box's entries as a vector of blocks, with a parallel vector `starts_` that holds
 * the list index of each block's first entry. A list index is turned into a (block, offset) pair
 * by binary search over `starts_`, so only the block that changes has to move its entries. Every
 * insertion and erasure then adds or subtracts one from the starts of all later blocks. A block
 * that reaches 512 entries is split in two, and a block that becomes empty is removed. As a
 * result, no block is left empty, which `upperBound` relies on when it reads each block's last
 * key.
 */
#include "listbox_items.h"

#include <algorithm>

#include "base/text.h"
#include "user_internal.h"

namespace tl::user {

// upper_bound finds the first block starting after `index`, and the block before it holds the
// index. For example, with starts {0, 256, 512} and index 300, the search stops at 512, giving
// block 1 and offset 44. A negative index, or one at or past the end of the last block, gives the
// position one past the last block.
ListItems::Position ListItems::locate(int index) const {
  auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
  if (after == starts_.begin()) return {blocks_.size(), 0};
  size_t block = static_cast<size_t>(after - starts_.begin()) - 1;
  size_t offset = static_cast<size_t>(index - starts_[block]);
  if (offset >= blocks_[block].size()) return {blocks_.size(), 0};
  return {block, offset};
}

// Keeps each start equal to the number of entries in the blocks before it.
void ListItems::shiftStartsAfter(size_t block, int delta) {
  for (size_t later = block + 1; later < starts_.size(); ++later) starts_[later] += delta;
}

const std::string& ListItems::at(int index) const {
  Position position = locate(index);
  return blocks_[position.block][position.offset].text;
}

void ListItems::insert(int index, std::string text) {
  std::string key = base::foldCaseOf(text);
  insertEntry(index, ListEntry{std::move(text), std::move(key)});
}

// upperBound places the text after every entry whose key is equal, so texts that differ only in
// case stay in the order they were added.
int ListItems::insertSorted(std::string text) {
  std::string key = base::foldCaseOf(text);
  int index = upperBound(key);
  insertEntry(index, ListEntry{std::move(text), std::move(key)});
  return index;
}

// The first entry ever inserted creates the single empty block, starting at 0.
void ListItems::insertEntry(int index, ListEntry entry) {
  if (blocks_.empty()) {
    blocks_.emplace_back();
    starts_.push_back(0);
  }
  // An index equal to size() is given its own position, because locate would report it as past the
  // end. It is put after the last entry of the last block.
  Position position = index == size_ ? Position{blocks_.size() - 1, blocks_.back().size()} : locate(index);
  auto& block = blocks_[position.block];
  block.insert(block.begin() + static_cast<std::ptrdiff_t>(position.offset), std::move(entry));
  ++size_;
  // The starts are shifted before any split, so the split below can compute the new block's start
  // from this block's start, which has not changed.
  shiftStartsAfter(position.block, 1);
  // For example, a block starting at 0 that reaches 512 entries keeps entries 0 to 255, and a new
  // block holding 256 to 511 is inserted after it with start 256.
  if (block.size() >= 2 * kBlockSize) {
    // Room for the block to fill up again without moving: lists are mostly filled in order.
    std::vector<ListEntry> upper;
    upper.reserve(2 * kBlockSize);
    upper.assign(std::make_move_iterator(block.begin() + kBlockSize), std::make_move_iterator(block.end()));
    block.resize(kBlockSize);
    auto next = static_cast<std::ptrdiff_t>(position.block) + 1;
    blocks_.insert(blocks_.begin() + next, std::move(upper));
    starts_.insert(starts_.begin() + next, starts_[position.block] + static_cast<int>(kBlockSize));
  }
}

void ListItems::erase(int index) {
  Position position = locate(index);
  auto& block = blocks_[position.block];
  block.erase(block.begin() + static_cast<std::ptrdiff_t>(position.offset));
  --size_;
  shiftStartsAfter(position.block, -1);
  // Removing an empty block keeps every stored block non-empty, which upperBound needs because it
  // calls back() on each block.
  if (block.empty()) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(position.block));
    starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(position.block));
  }
}

void ListItems::clear() {
  blocks_.clear();
  starts_.clear();
  size_ = 0;
}

// Blocks must be ordered by their last keys for the partition search to be valid, which holds
// while entries go in only through insertSorted. An empty list has no blocks, and the function
// returns 0.
int ListItems::upperBound(const std::string& key) const {
  // The first block whose last entry sorts after the text holds the place; none: the end.
  auto block = std::partition_point(blocks_.begin(), blocks_.end(),
                                    [&key](const std::vector<ListEntry>& entries) { return entries.back().key <= key; });
  if (block == blocks_.end()) return size_;
  auto place = std::upper_bound(block->begin(), block->end(), key,
                                [](const std::string& value, const ListEntry& entry) { return value < entry.key; });
  size_t blockIndex = static_cast<size_t>(block - blocks_.begin());
  // The list index is the block's start plus the offset within it.
  return starts_[blockIndex] + static_cast<int>(place - block->begin());
}

}  // namespace tl::user
