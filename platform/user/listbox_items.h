// The entries of a list box, kept in blocks so that inserting and deleting among tens of
// thousands of entries moves only one block. Each entry keeps its case-folded key beside its
// text, so that sorting and searching fold every name once, at its insertion.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tl::user {

struct ListEntry {
  std::string text;
  std::string key;  // the text case-folded: comparing keys bytewise compares texts ignoring case
};

class ListItems {
 public:
  int size() const { return size_; }
  const std::string& at(int index) const;
  void insert(int index, std::string text);  // 0 <= index <= size()
  // Inserts before the first entry that sorts after `text` without regard to case, found by binary
  // search (an entry inserted out of order leaves some place among its neighbours); the index.
  int insertSorted(std::string text);
  void erase(int index);  // 0 <= index < size()
  void clear();
  // The first index from `start` on, wrapping round once, whose entry satisfies `match`; -1 if none.
  template <typename Match>
  int findFrom(int start, Match match) const {
    if (size_ == 0) return -1;
    start = start < 0 || start >= size_ ? 0 : start;
    Position position = locate(start);
    int index = start;
    for (int seen = 0; seen < size_; ++seen) {
      if (match(blocks_[position.block][position.offset])) return index;
      ++index;
      if (++position.offset >= blocks_[position.block].size()) {
        position.offset = 0;
        if (++position.block >= blocks_.size()) position.block = 0, index = 0;
      }
    }
    return -1;
  }

 private:
  static constexpr size_t kBlockSize = 256;
  struct Position {
    size_t block;
    size_t offset;
  };
  Position locate(int index) const;
  int upperBound(const std::string& key) const;
  void insertEntry(int index, ListEntry entry);
  // Moves the starts of the blocks after `block` by `delta` entries.
  void shiftStartsAfter(size_t block, int delta);

  std::vector<std::vector<ListEntry>> blocks_;
  std::vector<int> starts_;  // the index of each block's first entry
  int size_ = 0;
};

}  // namespace tl::user
