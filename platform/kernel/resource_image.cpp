// Windows bitmap and icon files, read with every offset and size checked against the file.
#include "resource_image.h"

#include <cstdlib>
#include <string>

#include "resource_script.h"

namespace tl::res {
namespace {

// Every failure throws, so neither decoder returns a partly built image.
[[noreturn]] void refuse(const std::string& why) { throw ResourceError(why); }

// Little-endian reads at checked offsets.
class Bytes {
 public:
  explicit Bytes(std::span<const uint8_t> data) : data_(data) {}
  size_t size() const { return data_.size(); }
  // Compares count with the bytes left rather than computing offset + count, which cannot wrap.
  // With size 10, need(8, 4) fails because 4 > 2.
  void need(size_t offset, size_t count, const char* what) const {
    if (offset > data_.size() || count > data_.size() - offset)
      refuse(std::string(what) + " lies beyond the end of the file");
  }
  uint8_t u8(size_t offset) const {
    need(offset, 1, "a field");
    return data_[offset];
  }
  // Little-endian: the byte at offset is the low one.
  uint16_t u16(size_t offset) const { return static_cast<uint16_t>(u8(offset) | u8(offset + 1) << 8); }
  uint32_t u32(size_t offset) const { return u16(offset) | static_cast<uint32_t>(u16(offset + 2)) << 16; }
  int32_t i32(size_t offset) const { return static_cast<int32_t>(u32(offset)); }
  Bytes from(size_t offset) const {
    // A count of 0 allows offset == size, which gives an empty view whose reads all fail.
    need(offset, 0, "a block");
    return Bytes(data_.subspan(offset));
  }

 private:
  std::span<const uint8_t> data_;
};

// A device-independent bitmap: header, colour table and pixels, all inside `dib`.
struct Dib {
  int width = 0;
  int height = 0;  // rows of the image (for an icon, half the header's height)
  bool topDown = false;
  int bitsPerPixel = 0;
  std::vector<uint32_t> palette;
  size_t pixelOffset = 0;  // within dib
  size_t stride = 0;
};

constexpr uint32_t kInfoHeaderSize = 40;

// Rounds the bits of a row up to whole 32-bit words. Width 10 at 4 bits is 40 bits, and (40 + 31)
// / 32 = 2 words, so the stride is 8 bytes.
size_t rowStride(int width, int bitsPerPixel) { return ((static_cast<size_t>(width) * bitsPerPixel + 31) / 32) * 4; }

// Reads a BITMAPINFOHEADER and its colour table; an icon's header counts its mask's rows too.
Dib readDibHeader(const Bytes& dib, bool icon) {
  uint32_t headerSize = dib.u32(0);
  // Larger headers are accepted: their extra fields are ignored, and the colour table starts after
  // the whole header.
  if (headerSize < kInfoHeaderSize) refuse("unsupported bitmap header of " + std::to_string(headerSize) + " bytes");
  dib.need(0, headerSize, "the bitmap header");
  Dib result;
  // Wider than the fields: the most negative height of a top-down bitmap has no positive int32.
  int64_t width = dib.i32(4);
  int64_t height = dib.i32(8);
  if (dib.u16(12) != 1) refuse("a bitmap must have one plane");
  result.bitsPerPixel = dib.u16(14);
  uint32_t compression = dib.u32(16);
  uint32_t coloursUsed = dib.u32(32);
  if (compression != 0) refuse("compressed bitmaps are not supported");
  // Icons are never top-down; a negative icon height fails the check that follows.
  if (height < 0 && !icon) {
    result.topDown = true;
    height = -height;
  }
  if (icon) {
    // The stored height covers the colour rows and the mask rows: a header height of 64 gives 32
    // image rows.
    if (height <= 0 || height % 2) refuse("an icon image's height must count its mask");
    height /= 2;
  }
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
    refuse("bitmap size " + std::to_string(width) + " x " + std::to_string(height) + " is not supported");
  result.width = static_cast<int>(width);
  result.height = static_cast<int>(height);
  int bits = result.bitsPerPixel;
  bool indexed = bits == 1 || bits == 4 || bits == 8;
  // Plain bitmaps may only be indexed; 24 and 32 bits are taken only for icons.
  if (!indexed && !(icon && (bits == 24 || bits == 32)))
    refuse(std::to_string(bits) + " bits per pixel are not supported");
  size_t colours = 0;
  if (indexed) {
    size_t full = size_t{1} << bits;
    // coloursUsed 0 means a full table: 8 bits gives 256 entries, or 1024 bytes. A shorter table
    // is allowed, and any pixel index beyond it is refused later by paletteEntry.
    colours = coloursUsed == 0 ? full : coloursUsed;
    if (colours > full) refuse("the colour table is larger than the pixels can address");
  }
  dib.need(headerSize, colours * 4, "the colour table");
  for (size_t i = 0; i < colours; ++i) {
    size_t at = headerSize + i * 4;
    // Each entry is stored as blue, green, red, then an unused byte, and is packed here as
    // 0xRRGGBB.
    result.palette.push_back(static_cast<uint32_t>(dib.u8(at + 2)) << 16 | dib.u8(at + 1) << 8 | dib.u8(at));
  }
  // For 24- and 32-bit icons, colours stays 0 even when coloursUsed is set, so their pixels follow
  // the header directly.
  result.pixelOffset = headerSize + colours * 4;
  result.stride = rowStride(result.width, bits);
  return result;
}

// Reads pixel (x, y) of the image, y counted from the top.
uint32_t sampleAt(const Bytes& dib, const Dib& header, size_t pixelOffset, int x, int y) {
  // A bottom-up image stores its last row first: with height 4, y = 0 reads row 3.
  size_t row = header.topDown ? y : header.height - 1 - y;
  size_t at = pixelOffset + row * header.stride;
  switch (header.bitsPerPixel) {
    case 1:
      // The leftmost pixel is in the high bit.
      return dib.u8(at + x / 8) >> (7 - x % 8) & 1;
    case 4:
      // An even x takes the high nibble.
      return dib.u8(at + x / 2) >> (x % 2 ? 0 : 4) & 0xF;
    case 8:
      return dib.u8(at + x);
    case 24:
      return static_cast<uint32_t>(dib.u8(at + x * 3 + 2)) << 16 | dib.u8(at + x * 3 + 1) << 8 | dib.u8(at + x * 3);
    default:
      // At 32 bits the top byte is kept; decodeIcon reads it as alpha.
      return dib.u32(at + x * 4);
  }
}

uint32_t paletteEntry(const Dib& header, uint32_t index) {
  if (index >= header.palette.size())
    refuse("a pixel's colour index " + std::to_string(index) + " is outside the colour table");
  return header.palette[index];
}

}  // namespace

Bitmap decodeBitmap(std::span<const uint8_t> data) {
  Bytes file(data);
  file.need(0, 14, "the file header");
  if (file.u8(0) != 'B' || file.u8(1) != 'M') refuse("not a bitmap file");
  uint32_t pixelStart = file.u32(10);
  Bytes dib = file.from(14);
  Dib header = readDibHeader(dib, false);
  // pixelStart counts from the start of the file, while offsets in dib count from byte 14. The
  // pixels may start later than the end of the colour table, and any gap is skipped.
  if (pixelStart < 14 + header.pixelOffset) refuse("the pixels overlap the bitmap's header");
  size_t pixelOffset = pixelStart - 14;
  // The whole pixel block is checked once, so a short file is refused before any pixel is read.
  dib.need(pixelOffset, header.stride * header.height, "the pixels");
  Bitmap bitmap;
  bitmap.width = header.width;
  bitmap.height = header.height;
  bitmap.bitsPerPixel = header.bitsPerPixel;
  bitmap.palette = header.palette;
  bitmap.indices.reserve(static_cast<size_t>(header.width) * header.height);
  for (int y = 0; y < header.height; ++y)
    for (int x = 0; x < header.width; ++x) {
      uint32_t index = sampleAt(dib, header, pixelOffset, x, y);
      // Called only for its range check; the raw indices are stored and the palette is copied
      // separately.
      paletteEntry(header, index);
      // Plain bitmaps have at most 8 bits per pixel, so every index fits in a byte.
      bitmap.indices.push_back(static_cast<uint8_t>(index));
    }
  return bitmap;
}

Icon decodeIcon(std::span<const uint8_t> data) {
  Bytes file(data);
  file.need(0, 6, "the icon directory");
  // The first word must be 0 and the type word must be 1.
  if (file.u16(0) != 0 || file.u16(2) != 1) refuse("not an icon file");
  int count = file.u16(4);
  if (count == 0) refuse("the icon file holds no image");
  file.need(6, static_cast<size_t>(count) * 16, "the icon directory");
  int best = -1;
  long bestScore = 0;
  for (int i = 0; i < count; ++i) {
    size_t entry = 6 + static_cast<size_t>(i) * 16;
    // A width byte of 0 is read as 256. Only the width is used to choose an image.
    int side = file.u8(entry) == 0 ? 256 : file.u8(entry);
    // Each pixel of distance from 32 costs 1000, and the value at entry + 6 is then added, so more
    // bits win among equal sizes. A 32-pixel 4-bit image scores 4, and a 48-pixel 32-bit image
    // scores -15968. Because the comparison is strict, the earliest entry wins a tie.
    long score = -std::labs(side - 32) * 1000 + file.u16(entry + 6);
    if (best < 0 || score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  size_t entry = 6 + static_cast<size_t>(best) * 16;
  uint32_t imageSize = file.u32(entry + 8);
  uint32_t imageOffset = file.u32(entry + 12);
  file.need(imageOffset, imageSize, "the icon image");
  // The subspan lies inside data because of the need call above it.
  Bytes dib(data.subspan(imageOffset, imageSize));
  if (imageSize >= 4 && dib.u8(0) == 0x89 && dib.u8(1) == 'P') refuse("PNG icon images are not supported");
  Dib header = readDibHeader(dib, true);
  // The AND mask follows the colour pixels directly, at one bit per pixel, with each row padded to
  // four bytes.
  size_t maskOffset = header.pixelOffset + header.stride * header.height;
  size_t maskStride = rowStride(header.width, 1);
  dib.need(header.pixelOffset, header.stride * header.height, "the icon's pixels");
  dib.need(maskOffset, maskStride * header.height, "the icon's mask");
  // The copy keeps height and topDown, so mask rows are read bottom-up, the same as the pixels.
  Dib mask = header;
  mask.bitsPerPixel = 1;
  mask.stride = maskStride;
  Icon icon;
  icon.width = header.width;
  icon.height = header.height;
  icon.bitsPerPixel = header.bitsPerPixel;
  icon.pixels.reserve(static_cast<size_t>(header.width) * header.height);
  for (int y = 0; y < header.height; ++y)
    for (int x = 0; x < header.width; ++x) {
      uint32_t sample = sampleAt(dib, header, header.pixelOffset, x, y);
      // A set mask bit makes the pixel 0, whatever its colour bits hold.
      bool transparent = sampleAt(dib, mask, maskOffset, x, y) != 0;
      uint32_t rgb = header.bitsPerPixel <= 8 ? paletteEntry(header, sample) : sample & 0xFFFFFF;
      // Images of 24 bits or fewer are fully opaque.
      uint32_t alpha = header.bitsPerPixel == 32 ? sample >> 24 : 0xFF;
      // The result is 0xAARRGGBB.
      icon.pixels.push_back(transparent ? 0 : alpha << 24 | rgb);
    }
  return icon;
}

}  // namespace tl::res
