// Damaged copies of a good file, for tests that a reader refuses them or ends early: its header
// only, its first half, its middle third overwritten with noise, and nothing at all.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace testdata {

struct DamagedCopy {
  const char* name;
  std::string bytes;
};

inline std::vector<DamagedCopy> damagedCopies(const std::string& whole, std::mt19937& random) {
  std::vector<DamagedCopy> copies{
      {"header only", whole.substr(0, std::min<size_t>(whole.size(), 64))},
      {"cut in half", whole.substr(0, whole.size() / 2)},
      {"middle overwritten", whole},
      {"empty", ""},
  };
  for (size_t i = whole.size() / 3; i < whole.size() * 2 / 3; ++i) copies[2].bytes[i] = char(random());
  return copies;
}

}  // namespace testdata
