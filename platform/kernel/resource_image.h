// Decoders of the image files that a resource script names: Windows bitmaps (.bmp) and
// icons (.ico). A file that is malformed or of a kind not handled here is refused with a
// ResourceError saying why; nothing outside the given bytes is ever read.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/resources.h"

namespace tl::res {

// Largest width or height accepted, far above anything a dialog shows.
constexpr int kMaxImageSide = 4096;

// Uncompressed bitmaps of 1, 4 or 8 bits per pixel with a colour table, bottom-up or top-down.
Bitmap decodeBitmap(std::span<const uint8_t> file);

// The icon image of the directory closest to 32 x 32 (the most colours among equals):
// 1, 4 or 8 bits with a colour table, or 24 or 32 bits, with its AND mask. PNG images are refused.
Icon decodeIcon(std::span<const uint8_t> file);

}  // namespace tl::res
