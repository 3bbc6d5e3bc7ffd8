// The bitmap and icon decoders on arbitrary bytes. Each either refuses with a reason or gives an
// image whose size, pixel count and colour indices agree with one another, so that nothing
// drawing it can index past its tables.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "kernel/resource_image.h"
#include "kernel/resource_script.h"

namespace {

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "fuzz_resource_image: %s\n", why);
  std::abort();
}

// Sides run from 1 to kMaxImageSide inclusive, so a zero or negative side fails.
bool sideInRange(int side) { return side >= 1 && side <= tl::res::kMaxImageSide; }

void checkBitmap(const tl::res::Bitmap& bitmap) {
  if (!sideInRange(bitmap.width) || !sideInRange(bitmap.height)) fail("a bitmap's size is out of range");
  const int bits = bitmap.bitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8) fail("a bitmap of an unsupported depth was accepted");
  // The colour table holds 1 to 2^bits entries; a 4-bit bitmap can have at most 16.
  if (bitmap.palette.empty() || bitmap.palette.size() > (size_t{1} << bits)) fail("a bitmap's colour table is wrong");
  // The sides are widened to size_t before multiplying, so the product cannot overflow int.
  if (bitmap.indices.size() != size_t(bitmap.width) * size_t(bitmap.height)) fail("a bitmap's pixel count is wrong");
  for (uint8_t index : bitmap.indices)
    if (index >= bitmap.palette.size()) fail("a bitmap's pixel is outside its colour table");
}

void checkIcon(const tl::res::Icon& icon) {
  if (!sideInRange(icon.width) || !sideInRange(icon.height)) fail("an icon's size is out of range");
  const int bits = icon.bitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    fail("an icon of an unsupported depth was accepted");
  if (icon.pixels.size() != size_t(icon.width) * size_t(icon.height)) fail("an icon's pixel count is wrong");
  // Only 32-bit icons may carry partial alpha. Every other pixel is either opaque (alpha 0xFF) or
  // all zero: 0x80FFFFFF and 0x00000001 both fail.
  if (bits == 32) return;
  for (uint32_t pixel : icon.pixels) {
    const uint32_t alpha = pixel >> 24;
    if ((alpha != 0 && alpha != 0xFF) || (alpha == 0 && pixel != 0)) fail("an icon without alpha has a partial pixel");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  // Both decoders run on the same bytes whatever the first one does, and any refusal must carry a
  // non-empty message.
  try {
    checkBitmap(tl::res::decodeBitmap(file));
  } catch (const tl::res::ResourceError& error) {
    if (!*error.what()) fail("a bitmap was refused without a reason");
  }
  try {
    checkIcon(tl::res::decodeIcon(file));
  } catch (const tl::res::ResourceError& error) {
    if (!*error.what()) fail("an icon was refused without a reason");
  }
  return 0;
}
