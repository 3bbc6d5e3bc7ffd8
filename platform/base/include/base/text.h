// Text helpers shared by the platform's services.
#pragma once

#include <algorithm>
#include <string_view>

namespace tl::base {

// ASCII letters compared without regard to case; other bytes as they are.
inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace tl::base
