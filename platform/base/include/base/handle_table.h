// Checked handles: small numbers that stand for objects of a service. A number is non-zero and
// fits a WORD; lookups of zero, of a number outside the table's range, of a freed number or of one
// never handed out answer "none". Numbers are handed out in a cycle over the range, skipping live
// ones, so a freed number does not come back soon; a table that never reuses numbers hands each
// out once per run. When no number is left, adding answers 0 and the caller fails as its API says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tl::base {

using HandleNumber = uint16_t;

// The lock of a table that only one thread uses.
struct NoLock {
  void lock() {}
  void unlock() {}
};

enum class Reuse { Cycle, Never };

// The numbers a table hands out; `first` is at least 1 (0 is never a handle).
struct HandleRange {
  HandleNumber first = 1;
  HandleNumber last = 0xFFFF;
  Reuse reuse = Reuse::Cycle;
};

// `Lock` is std::mutex for a table that other threads reach, NoLock otherwise. With std::mutex
// each call is atomic; a pointer from find() stays valid until its number is removed, so only the
// thread that removes entries should hold one.
template <typename Value, typename Lock = NoLock>
class HandleTable {
 public:
  explicit HandleTable(HandleRange range = {}) : range_(normalized(range)), next_(range_.first) {}
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // Stores make(number) under a fresh number and returns it; 0, with make not called, when every
  // number is live (or, for a table that never reuses, has been handed out).
  template <typename Make>
  HandleNumber emplace(Make&& make) {
    std::lock_guard guard(lock_);
    if (values_.size() >= capacity()) return 0;
    for (uint32_t tried = 0; tried < capacity() && !exhausted_; ++tried) {
      HandleNumber candidate = next_;
      if (next_ == range_.last) {
        exhausted_ = range_.reuse == Reuse::Never;
        next_ = range_.first;
      } else {
        ++next_;
      }
      if (values_.count(candidate)) continue;
      values_.emplace(candidate, make(candidate));
      return candidate;
    }
    return 0;
  }

  HandleNumber add(Value value) {
    return emplace([&](HandleNumber) { return std::move(value); });
  }

  // The value behind a live number; null for anything else.
  Value* find(uint32_t handle) {
    std::lock_guard guard(lock_);
    return locate(handle);
  }

  bool contains(uint32_t handle) const {
    std::lock_guard guard(lock_);
    return inRange(handle) && values_.count(static_cast<HandleNumber>(handle)) > 0;
  }

  // Calls visit(value) under the table's lock; false when the number is not live.
  template <typename Visit>
  bool visit(uint32_t handle, Visit&& visit) {
    std::lock_guard guard(lock_);
    Value* value = locate(handle);
    if (!value) return false;
    visit(*value);
    return true;
  }

  // Removes a live number and hands its value back; nullopt when the number is not live.
  std::optional<Value> take(uint32_t handle) {
    std::lock_guard guard(lock_);
    if (!locate(handle)) return std::nullopt;
    auto node = values_.extract(static_cast<HandleNumber>(handle));
    return std::optional<Value>(std::move(node.mapped()));
  }

  bool remove(uint32_t handle) { return take(handle).has_value(); }

  // Calls visit(number, value) for every live entry, under the lock, in no particular order.
  template <typename Visit>
  void forEach(Visit&& visit) {
    std::lock_guard guard(lock_);
    for (auto& [number, value] : values_) visit(number, value);
  }

  // True while adding would hand out a number.
  bool hasRoom() const {
    std::lock_guard guard(lock_);
    return !exhausted_ && values_.size() < capacity();
  }

  size_t size() const {
    std::lock_guard guard(lock_);
    return values_.size();
  }

  // Hands every value back and starts numbering again from the first number (tests that start over).
  std::vector<Value> takeAll() {
    std::vector<Value> values;
    std::lock_guard guard(lock_);
    values.reserve(values_.size());
    for (auto& entry : values_) values.push_back(std::move(entry.second));
    values_.clear();
    next_ = range_.first;
    exhausted_ = false;
    return values;
  }

  void reset() { takeAll(); }

 private:
  static HandleRange normalized(HandleRange range) {
    if (range.first == 0) range.first = 1;
    if (range.last < range.first) range.last = range.first;
    return range;
  }

  uint32_t capacity() const { return uint32_t(range_.last) - range_.first + 1; }
  bool inRange(uint32_t handle) const { return handle >= range_.first && handle <= range_.last; }

  Value* locate(uint32_t handle) {
    if (!inRange(handle)) return nullptr;
    auto found = values_.find(static_cast<HandleNumber>(handle));
    return found == values_.end() ? nullptr : &found->second;
  }

  const HandleRange range_;
  mutable Lock lock_;
  std::unordered_map<HandleNumber, Value> values_;
  HandleNumber next_;
  bool exhausted_ = false;
};

}  // namespace tl::base
