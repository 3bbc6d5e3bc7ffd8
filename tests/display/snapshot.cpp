/*
 * Reads back the BMP pictures named by the log's "snapshot" events as 0xRRGGBB pixels, with the
 * client area's place. It also turns a dialog item's units into pixels, using base units measured
 * from DejaVu Sans, and counts one colour inside such a rectangle. unitsFor feeds pixelsOf, whose
 * rectangle countColor checks against a loaded Snapshot.
 */
#include "display/snapshot.h"

#include <SDL.h>
#include <SDL_ttf.h>

namespace tl::test {

std::optional<Snapshot> loadSnapshot(const nlohmann::json& event) {
  if (!event.contains("file")) return std::nullopt;
  SDL_Surface* loaded = SDL_LoadBMP(event["file"].get<std::string>().c_str());
  if (!loaded) return std::nullopt;
  // In ARGB8888 each pixel is one 32-bit word, whatever depth the BMP had.
  SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!surface) return std::nullopt;
  Snapshot shot;
  shot.width = surface->w, shot.height = surface->h;
  auto client = event["client"];
  // The event's "client" array is read as x, y, width, height.
  shot.clientX = client[0], shot.clientY = client[1], shot.clientW = client[2], shot.clientH = client[3];
  for (int y = 0; y < surface->h; ++y) {
    // Rows are pitch bytes apart, which may be more than four bytes a pixel. The mask below drops
    // the alpha byte.
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < surface->w; ++x) shot.pixels.push_back(row[x] & 0xFFFFFF);
  }
  SDL_FreeSurface(surface);
  return shot;
}

bool isSnapshot(const nlohmann::json& event, const std::string& name) {
  return event.value("event", "") == "snapshot" && event.value("name", "") == name;
}

Units unitsFor(int pointSize) {
  TTF_Init();
  TTF_Font* font = TTF_OpenFontDPI("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", pointSize, 96, 96);
  Units units;
  if (font) {
    int w = 0, h = 0;
    TTF_SizeUTF8(font, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", &w, &h);
    // The width is the average of 52 letters, rounded: w = 364 gives 364 / 26 = 14, then (14 + 1)
    // / 2 = 7. Without the font, both units stay 0.
    units = Units{(w / 26 + 1) / 2, TTF_FontHeight(font)};
    TTF_CloseFont(font);
  }
  return units;
}

PixelRect pixelsOf(const res::DialogItem& item, Units u) {
  // The right and bottom edges come from the summed units, so items that touch keep touching after
  // the divisions truncate. For example, u.x = 7, x = 10 and cx = 50 give left 17, right 105 and
  // width 88.
  int left = item.x * u.x / 4, top = item.y * u.y / 8;
  return PixelRect{left, top, (item.x + item.cx) * u.x / 4 - left, (item.y + item.cy) * u.y / 8 - top};
}

int countColor(const Snapshot& shot, PixelRect r, uint32_t color) {
  int count = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) count += shot.at(x, y) == color;
  return count;
}

}  // namespace tl::test
