// Windows bitmap (.bmp) and icon (.ico) files: a BITMAPINFOHEADER with its colour table and
// rows padded to four bytes, wrapped in a file header or an icon directory.
#pragma once

#include <vector>

#include "support/builders/bytes.h"

namespace testdata {

// Rows of packed pixel values, top row first; each row is padded to a multiple of four bytes.
inline Bytes dibRows(const std::vector<std::vector<uint32_t>>& rows, int bits, bool bottomUp = true) {
  Bytes out;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[bottomUp ? rows.size() - 1 - r : r];
    Bytes packed;
    uint32_t pending = 0;
    int pendingBits = 0;
    for (uint32_t value : row) {
      if (bits >= 8) {
        putLE(packed, value, bits / 8);
        continue;
      }
      pending = pending << bits | (value & ((1u << bits) - 1));
      pendingBits += bits;
      if (pendingBits == 8) {
        packed.push_back(static_cast<uint8_t>(pending));
        pending = 0;
        pendingBits = 0;
      }
    }
    if (pendingBits) packed.push_back(static_cast<uint8_t>(pending << (8 - pendingBits)));
    while (packed.size() % 4) packed.push_back(0);
    append(out, packed);
  }
  return out;
}

// The 40-byte header and a colour table of `colours` entries (entry i is grey i * 255 / colours).
inline Bytes dibHeader(int32_t width, int32_t height, uint16_t bits, uint32_t colours) {
  Bytes out;
  putDword(out, 40);
  putDword(out, static_cast<uint32_t>(width));
  putDword(out, static_cast<uint32_t>(height));
  putWord(out, 1);
  putWord(out, bits);
  putDword(out, 0);  // uncompressed
  putDword(out, 0);
  putDword(out, 2835);
  putDword(out, 2835);
  putDword(out, colours);
  putDword(out, 0);
  for (uint32_t i = 0; i < colours; ++i) {
    uint8_t grey = static_cast<uint8_t>(i * 255 / colours);
    append(out, {grey, grey, grey, 0});
  }
  return out;
}

// A .bmp file of indexed pixels (rows top first); `topDown` stores them with a negative height.
inline Bytes bitmapFile(const std::vector<std::vector<uint32_t>>& rows, uint16_t bits, bool topDown = false) {
  const uint32_t colours = 1u << bits;
  const int32_t width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
  const int32_t height = static_cast<int32_t>(rows.size());
  Bytes dib = dibHeader(width, topDown ? -height : height, bits, colours);
  const uint32_t pixelStart = static_cast<uint32_t>(14 + dib.size());
  append(dib, dibRows(rows, bits, !topDown));
  Bytes out{'B', 'M'};
  putDword(out, static_cast<uint32_t>(14 + dib.size()));
  putDword(out, 0);
  putDword(out, pixelStart);
  append(out, dib);
  return out;
}

// One icon image: pixels (indexed for 1, 4 and 8 bits, 0xAARRGGBB for 24 and 32) and its
// AND mask (1 = transparent), both top row first.
struct IconImage {
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<std::vector<uint32_t>> mask;
  uint16_t bits;
};

inline Bytes iconFile(const std::vector<IconImage>& images) {
  std::vector<Bytes> dibs;
  for (const IconImage& image : images) {
    const int32_t width = image.pixels.empty() ? 0 : static_cast<int32_t>(image.pixels[0].size());
    const int32_t height = static_cast<int32_t>(image.pixels.size());
    Bytes dib = dibHeader(width, 2 * height, image.bits, image.bits <= 8 ? 1u << image.bits : 0);
    append(dib, dibRows(image.pixels, image.bits));
    append(dib, dibRows(image.mask, 1));
    dibs.push_back(std::move(dib));
  }
  Bytes out;
  putWord(out, 0);
  putWord(out, 1);
  putWord(out, static_cast<uint16_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const IconImage& image = images[i];
    out.push_back(static_cast<uint8_t>(image.pixels.empty() ? 0 : image.pixels[0].size()));
    out.push_back(static_cast<uint8_t>(image.pixels.size()));
    out.push_back(static_cast<uint8_t>(image.bits <= 8 ? (1u << image.bits) & 0xFF : 0));
    out.push_back(0);
    putWord(out, 1);
    putWord(out, image.bits);
    putDword(out, static_cast<uint32_t>(dibs[i].size()));
    putDword(out, offset);
    offset += static_cast<uint32_t>(dibs[i].size());
  }
  for (const Bytes& dib : dibs) append(out, dib);
  return out;
}

}  // namespace testdata
