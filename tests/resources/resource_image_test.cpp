// The bitmap and icon decoders: small images built here, the built-in files cut short, and
// headers that lie about their sizes.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/resource_image.h"
#include "kernel/resource_script.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tl::res::decodeBitmap;
using tl::res::decodeIcon;
using tl::res::ResourceError;

void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, static_cast<uint16_t>(v & 0xFFFF));
  put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// A BITMAPINFOHEADER with a colour table of `colours` entries (entry i is grey i * 16).
Bytes infoHeader(int32_t width, int32_t height, int bits, int colours) {
  Bytes b(40 + colours * 4, 0);
  put32(b, 0, 40);
  put32(b, 4, static_cast<uint32_t>(width));
  put32(b, 8, static_cast<uint32_t>(height));
  put16(b, 12, 1);
  put16(b, 14, static_cast<uint16_t>(bits));
  put32(b, 32, static_cast<uint32_t>(colours));
  for (int i = 0; i < colours; ++i) b[40 + i * 4] = b[41 + i * 4] = b[42 + i * 4] = static_cast<uint8_t>(i * 16);
  return b;
}

// A 3 x 2 bitmap of 4 bits per pixel, bottom-up: top row indices 1 2 3, bottom row 4 5 6.
Bytes smallBitmap() {
  Bytes info = infoHeader(3, 2, 4, 16);
  Bytes file(14, 0);
  file[0] = 'B';
  file[1] = 'M';
  put32(file, 10, static_cast<uint32_t>(14 + info.size()));
  file.insert(file.end(), info.begin(), info.end());
  const uint8_t rows[] = {0x45, 0x60, 0, 0, 0x12, 0x30, 0, 0};
  file.insert(file.end(), std::begin(rows), std::end(rows));
  put32(file, 2, static_cast<uint32_t>(file.size()));
  return file;
}

// A 2 x 2 icon of 1 bit per pixel: pixel (1, 0) is transparent by its mask.
Bytes smallIcon() {
  Bytes info = infoHeader(2, 4, 1, 2);
  const uint8_t pixels[] = {0x40, 0, 0, 0, 0x80, 0, 0, 0};  // bottom row 0 1, top row 1 0
  const uint8_t mask[] = {0, 0, 0, 0, 0x40, 0, 0, 0};
  info.insert(info.end(), std::begin(pixels), std::end(pixels));
  info.insert(info.end(), std::begin(mask), std::end(mask));
  Bytes file(6 + 16, 0);
  put16(file, 2, 1);
  put16(file, 4, 1);
  file[6] = file[7] = 2;
  put16(file, 6 + 6, 1);
  put32(file, 6 + 8, static_cast<uint32_t>(info.size()));
  put32(file, 6 + 12, 22);
  file.insert(file.end(), info.begin(), info.end());
  return file;
}

TEST(BitmapDecoder, ReadsIndicesTopRowFirst) {
  auto bitmap = decodeBitmap(smallBitmap());
  EXPECT_EQ(bitmap.width, 3);
  EXPECT_EQ(bitmap.height, 2);
  EXPECT_EQ(bitmap.bitsPerPixel, 4);
  EXPECT_EQ(bitmap.indices, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(bitmap.palette.at(2), 0x202020u);
}

TEST(BitmapDecoder, TopDownBitmapKeepsItsRowOrder) {
  Bytes file = smallBitmap();
  put32(file, 14 + 8, static_cast<uint32_t>(-2));
  EXPECT_EQ(decodeBitmap(file).indices, (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
}

TEST(IconDecoder, ReadsColoursAndMask) {
  auto icon = decodeIcon(smallIcon());
  EXPECT_EQ(icon.width, 2);
  EXPECT_EQ(icon.height, 2);
  EXPECT_EQ(icon.bitsPerPixel, 1);
  EXPECT_EQ(icon.pixels, (std::vector<uint32_t>{0xFF101010u, 0u, 0xFF000000u, 0xFF101010u}));
}

struct Corruption {
  const char* what;
  size_t offset;  // into the file
  uint32_t value;
  int width;  // of the field: 1, 2 or 4 bytes
};

void corrupt(Bytes& file, const Corruption& c) {
  if (c.width == 1)
    file.at(c.offset) = static_cast<uint8_t>(c.value);
  else if (c.width == 2)
    put16(file, c.offset, static_cast<uint16_t>(c.value));
  else
    put32(file, c.offset, c.value);
}

TEST(BitmapDecoder, RefusesTheMostNegativeHeightByItsSize) {
  Bytes file = smallBitmap();
  put32(file, 14 + 8, 0x80000000u);
  try {
    decodeBitmap(file);
    FAIL() << "accepted";
  } catch (const ResourceError& error) {
    EXPECT_STREQ(error.what(), "bitmap size 3 x 2147483648 is not supported");
  }
}

TEST(IconDecoder, RefusesPngImages) {
  Bytes file = smallIcon();
  std::memcpy(file.data() + 22, "\x89PNG", 4);
  EXPECT_THROW(decodeIcon(file), ResourceError);
}

// Each decoder with the small file it reads and the lies in that file's headers it must refuse.
struct Format {
  const char* name;
  Bytes (*build)();
  void (*decode)(std::span<const uint8_t> file);
  std::vector<Corruption> lies;
};

const Format kFormats[] = {
    {"bitmap",
     smallBitmap,
     [](std::span<const uint8_t> file) { decodeBitmap(file); },
     {
         {"magic", 0, 'X', 1},
         {"pixel offset past the end", 10, 0xFFFFFFF0u, 4},
         {"pixel offset inside the header", 10, 20, 4},
         {"header size", 14, 12, 4},
         {"header larger than file", 14, 4000, 4},
         {"huge width", 14 + 4, 100000, 4},
         {"zero width", 14 + 4, 0, 4},
         {"width past the pixels", 14 + 4, 40, 4},
         {"height past the pixels", 14 + 8, 3, 4},
         {"two planes", 14 + 12, 2, 2},
         {"16 bits", 14 + 14, 16, 2},
         {"run-length compressed", 14 + 16, 2, 4},
         {"colour table too large", 14 + 32, 17, 4},
         {"index outside a short colour table", 14 + 32, 3, 4},
     }},
    {"icon",
     smallIcon,
     [](std::span<const uint8_t> file) { decodeIcon(file); },
     {
         {"type cursor", 2, 2, 2},
         {"no images", 4, 0, 2},
         {"more entries than bytes", 4, 2000, 2},
         {"image past the end", 6 + 12, 5000, 4},
         {"image size past the end", 6 + 8, 5000, 4},
         {"odd height", 22 + 8, 3, 4},
         {"mask beyond the image", 22 + 8, 8, 4},
         {"16 bits", 22 + 14, 16, 2},
     }},
};

TEST(ImageDecoders, RefuseLyingHeaders) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    for (const Corruption& c : format.lies) {
      Bytes file = format.build();
      corrupt(file, c);
      EXPECT_THROW(format.decode(file), ResourceError) << c.what;
    }
  }
}

// Every prefix of a well-formed file is refused without reading past it.
TEST(ImageDecoders, RefuseEveryTruncation) {
  for (const Format& format : kFormats) {
    Bytes file = format.build();
    for (size_t n = 0; n < file.size(); ++n)
      EXPECT_THROW(format.decode(std::span<const uint8_t>(file.data(), n)), ResourceError) << format.name << " " << n;
  }
}

}  // namespace
