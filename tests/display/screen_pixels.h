// A rectangle of a screen as its server or compositor shows it.
#pragma once

#include <cstdint>
#include <vector>

namespace tl::test {

// 0xRRGGBB pixels, row by row.
struct ScreenPixels {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

}  // namespace tl::test
