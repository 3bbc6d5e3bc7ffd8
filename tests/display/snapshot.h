// The pictures the sdl display writes of its windows (TONLARK_SDL_SNAPSHOT), read back, and the
// places of a dialog's controls in them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/resources.h"

namespace tl::test {

// A snapshot the driver wrote, with its client area's place.
struct Snapshot {
  int width = 0, height = 0;
  int clientX = 0, clientY = 0, clientW = 0, clientH = 0;
  std::vector<uint32_t> pixels;      // 0x00RRGGBB
  uint32_t at(int x, int y) const {  // client coordinates
    x += clientX, y += clientY;
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFF000000;
    return pixels[static_cast<size_t>(y) * width + x];
  }
};

// The picture of a "snapshot" event.
std::optional<Snapshot> loadSnapshot(const nlohmann::json& event);
bool isSnapshot(const nlohmann::json& event, const std::string& name);

// Pixels per 4 x 8 dialog units of DejaVu Sans at a point size on a 96 dpi screen.
struct Units {
  int x = 0, y = 0;
};
Units unitsFor(int pointSize);

struct PixelRect {
  int x, y, w, h;
};
PixelRect pixelsOf(const res::DialogItem& item, Units u);

int countColor(const Snapshot& shot, PixelRect r, uint32_t color);

}  // namespace tl::test
