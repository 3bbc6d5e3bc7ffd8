#include "listbox_items.h"

#include <algorithm>

#include "base/text.h"
#include "user_internal.h"

namespace tl::user {

ListItems::Position ListItems::locate(int index) const {
  size_t remaining = static_cast<size_t>(index);
  for (size_t block = 0; block < blocks_.size(); ++block) {
    if (remaining < blocks_[block].size()) return {block, remaining};
    remaining -= blocks_[block].size();
  }
  return {blocks_.size(), 0};
}

const std::string& ListItems::at(int index) const {
  Position position = locate(index);
  return blocks_[position.block][position.offset];
}

void ListItems::insert(int index, std::string text) {
  if (blocks_.empty()) blocks_.emplace_back();
  Position position = index == size_ ? Position{blocks_.size() - 1, blocks_.back().size()} : locate(index);
  auto& block = blocks_[position.block];
  block.insert(block.begin() + static_cast<std::ptrdiff_t>(position.offset), std::move(text));
  ++size_;
  if (block.size() >= 2 * kBlockSize) {
    std::vector<std::string> upper(std::make_move_iterator(block.begin() + kBlockSize),
                                   std::make_move_iterator(block.end()));
    block.resize(kBlockSize);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(position.block) + 1, std::move(upper));
  }
}

void ListItems::erase(int index) {
  Position position = locate(index);
  auto& block = blocks_[position.block];
  block.erase(block.begin() + static_cast<std::ptrdiff_t>(position.offset));
  --size_;
  if (block.empty()) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(position.block));
}

void ListItems::clear() {
  blocks_.clear();
  size_ = 0;
}

int ListItems::upperBound(std::string_view text) const {
  auto sortsAfter = [text](const std::string& entry) { return base::compareIgnoreCase(text, entry) < 0; };
  int before = 0;
  for (const auto& block : blocks_) {
    if (!block.empty() && sortsAfter(block.back())) {
      auto it = std::upper_bound(
          block.begin(), block.end(), text,
          [](std::string_view value, const std::string& entry) { return base::compareIgnoreCase(value, entry) < 0; });
      return before + static_cast<int>(it - block.begin());
    }
    before += static_cast<int>(block.size());
  }
  return size_;
}

}  // namespace tl::user
