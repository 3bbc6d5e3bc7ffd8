// The entries of a list box, kept in blocks so that inserting and deleting among tens of
// thousands of entries moves only one block.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tl::user {

class ListItems {
 public:
  int size() const { return size_; }
  const std::string& at(int index) const;
  void insert(int index, std::string text);  // 0 <= index <= size()
  void erase(int index);                     // 0 <= index < size()
  void clear();
  // The first index whose entry sorts after `text` without regard to case (sorted lists only).
  int upperBound(std::string_view text) const;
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

  std::vector<std::vector<std::string>> blocks_;
  int size_ = 0;
};

}  // namespace tl::user
