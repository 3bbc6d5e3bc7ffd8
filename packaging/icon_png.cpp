// Writes the program's icon PLAYER_ICON as a PNG file for the desktop's icon theme:
//   tonlark_icon_png OUTPUT.png [SIZE]
// SIZE (16 to 512, default the icon's own) scales it by area averaging, which keeps the pixels
// of the 32x32 original sharp at whole multiples. The PNG holds RGBA rows in uncompressed
// deflate blocks, which every reader accepts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/resources.h"

namespace {

uint32_t crc32(const std::vector<uint8_t>& bytes, size_t from) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  putBigEndian(png, static_cast<uint32_t>(data.size()));
  size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  putBigEndian(png, crc32(png, start));
}

std::vector<uint8_t> zlibStored(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out{0x78, 0x01};
  size_t offset = 0;
  do {
    size_t length = std::min<size_t>(65535, raw.size() - offset);
    bool last = offset + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(length)), out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(~length)), out.push_back(static_cast<uint8_t>(~length >> 8));
    out.insert(out.end(), raw.begin() + static_cast<ptrdiff_t>(offset),
               raw.begin() + static_cast<ptrdiff_t>(offset + length));
    offset += length;
  } while (offset < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
  putBigEndian(out, (b << 16) | a);
  return out;
}

// The icon resampled to size x size RGBA pixels: each target pixel averages the source area it
// covers, colours weighted by their alpha so that transparent pixels lend no colour.
std::vector<uint8_t> scaledRgba(const tl::res::Icon& icon, int size) {
  std::vector<uint8_t> rgba;
  const double scaleX = double(icon.width) / size, scaleY = double(icon.height) / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::array<double, 4> sum{};  // premultiplied red, green, blue; alpha
      double area = 0;
      const double x0 = x * scaleX, x1 = (x + 1) * scaleX, y0 = y * scaleY, y1 = (y + 1) * scaleY;
      for (int sy = int(y0); sy < std::min(icon.height, int(std::ceil(y1))); ++sy) {
        const double h = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
        for (int sx = int(x0); sx < std::min(icon.width, int(std::ceil(x1))); ++sx) {
          const double weight = h * (std::min(x1, sx + 1.0) - std::max(x0, double(sx)));
          const uint32_t argb = icon.pixels[size_t(sy) * size_t(icon.width) + size_t(sx)];
          const double alpha = (argb >> 24) / 255.0;
          for (int c = 0; c < 3; ++c) sum[c] += weight * alpha * ((argb >> (16 - 8 * c)) & 0xFF);
          sum[3] += weight * alpha;
          area += weight;
        }
      }
      const double alpha = area > 0 ? sum[3] / area : 0;
      for (int c = 0; c < 3; ++c) rgba.push_back(uint8_t(sum[3] > 0 ? std::lround(sum[c] / sum[3]) : 0));
      rgba.push_back(uint8_t(std::lround(alpha * 255)));
    }
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: tonlark_icon_png OUTPUT.png [SIZE]\n");
    return 2;
  }
  const tl::res::Icon* icon = tl::res::findIcon("PLAYER_ICON");
  if (!icon || icon->width <= 0 || icon->height <= 0) {
    std::fprintf(stderr, "tonlark_icon_png: the program has no PLAYER_ICON\n");
    return 1;
  }
  const int size = argc == 3 ? std::atoi(argv[2]) : icon->width;
  if (size < 16 || size > 512) {
    std::fprintf(stderr, "tonlark_icon_png: SIZE must be 16 to 512, not %s\n", argv[2]);
    return 2;
  }
  const std::vector<uint8_t> rgba = scaledRgba(*icon, size);
  const size_t rowBytes = size_t(size) * 4;
  std::vector<uint8_t> raw;
  for (size_t row = 0; row < size_t(size); ++row) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), rgba.begin() + ptrdiff_t(row * rowBytes), rgba.begin() + ptrdiff_t((row + 1) * rowBytes));
  }
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  putBigEndian(header, static_cast<uint32_t>(size));
  putBigEndian(header, static_cast<uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", zlibStored(raw));
  chunk(png, "IEND", {});
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  if (!out) {
    std::fprintf(stderr, "tonlark_icon_png: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
