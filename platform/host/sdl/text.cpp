/*
 * Measures, wraps and draws one-line UTF-8 text through SDL_ttf. Font::runs splits a string into
 * runs that each have one font and one direction. The font is the main font, or a fallback font
 * that has the character. width(), draw(), wrap() and offsetAt() all measure or render by walking
 * those runs. A right-to-left run switches the shared TTF_Font's direction only while one size or
 * render call lasts. Runs from a much taller bitmap font are shrunk to the main font's height,
 * both when measured and when drawn. FontSet keeps one Font per point size, and all of them share
 * one fallback finder.
 */
#include "text.h"

#include <algorithm>
#include <stdexcept>

#include "base/text.h"

namespace tl::host::sdl {

// With mnemonics, each '&' is dropped and the byte after it kept, so "&&" gives one literal '&'.
// Only the first single '&' sets the underline, and its length spans the whole UTF-8 character
// after it. For example, "&Open" gives "Open" with underline 0 and length 1, while "a&&b" gives
// "a&b" with no underline. A trailing '&' is kept as it stands.
Caption parseCaption(std::string_view text, bool mnemonics) {
  Caption caption;
  for (size_t i = 0; i < text.size(); ++i) {
    if (mnemonics && text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && caption.underline == std::string::npos) {
        caption.underline = caption.text.size();
        caption.underlineLength = base::nextUtf8Char(text, i) - i;
      }
    }
    caption.text += text[i];
  }
  return caption;
}

namespace {

// Characters that belong to the one before them (joiners, variation selectors, skin tones,
// combining marks): they stay in its run, so that its font shapes them together.
bool attachesToPrevious(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || c == 0x200C || c == 0x200D || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

enum class Direction { LeftToRight, RightToLeft, Neutral };

// A coarse split: the listed right-to-left blocks are strong right-to-left. ASCII characters other
// than letters and digits, U+00A0 and 0x2000–0x206F are neutral. Everything else counts as left to
// right, including digits and all other symbols.
Direction directionOf(char32_t c) {
  if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
      (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF))
    return Direction::RightToLeft;
  bool asciiLetterOrDigit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if ((c < 0x80 && !asciiLetterOrDigit) || c == 0xA0 || (c >= 0x2000 && c <= 0x206F)) return Direction::Neutral;
  return Direction::LeftToRight;
}

// The ISO 15924 name of a right-to-left run's script, for HarfBuzz's joining and mirroring.
const char* rightToLeftScript(std::string_view text) {
  // The first character that falls in one of the listed blocks decides the script. A run with none
  // of them is named Arabic.
  for (size_t i = 0; i < text.size(); i = base::nextUtf8Char(text, i)) {
    char32_t c = base::decodeUtf8(text.substr(i)).codePoint;
    if ((c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F)) return "Hebr";
    if (c >= 0x0700 && c <= 0x074F) return "Syrc";
    if (c >= 0x0780 && c <= 0x07BF) return "Thaa";
    if (c >= 0x07C0 && c <= 0x07FF) return "Nkoo";
  }
  return "Arab";
}

// Shapes a right-to-left run as such while it lives; the font is shared, so it goes back to
// SDL_ttf's left-to-right default after.
class RunDirection {
 public:
  // For a left-to-right run font_ stays null, so neither the constructor nor the destructor
  // touches the font.
  RunDirection(TTF_Font* font, bool rightToLeft, std::string_view text) : font_(rightToLeft ? font : nullptr) {
    if (!font_) return;
    TTF_SetFontDirection(font_, TTF_DIRECTION_RTL);
    TTF_SetFontScriptName(font_, rightToLeftScript(text));
  }
  ~RunDirection() {
    if (!font_) return;
    TTF_SetFontDirection(font_, TTF_DIRECTION_LTR);
    // Resets the script tag too, so that a later run on the same shared font is not shaped with
    // this run's script.
    TTF_SetFontScriptName(font_, "Zzzz");
  }
  RunDirection(const RunDirection&) = delete;
  RunDirection& operator=(const RunDirection&) = delete;

 private:
  TTF_Font* font_;
};

// Returns the surface as it is when it is null or already ARGB8888. The pixel loops below read
// every pixel as 32-bit ARGB, so other formats are converted. A failed conversion yields null,
// which draw() skips.
SurfacePtr asArgb(SurfacePtr surface) {
  if (!surface || surface->format->format == SDL_PIXELFORMAT_ARGB8888) return surface;
  return SurfacePtr(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

// An ARGB surface shrunk to `height` rows, each pixel the average of the pixels it covers
// (colours weighted by their alpha).
SurfacePtr shrunkToHeight(SDL_Surface* source, int height) {
  // Keeps the aspect ratio: a 136×128 surface shrunk to 16 rows becomes 136*16/128 = 17 columns
  // wide, never less than one.
  int width = std::max(1, source->w * height / source->h);
  SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!target) return nullptr;
  auto pixelAt = [](SDL_Surface* surface, int x, int y) -> uint32_t& {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch)[x];
  };
  for (int ty = 0; ty < height; ++ty) {
    // Target row ty averages source rows [y0, y1). Shrinking 128 rows to 16 gives row 0 the source
    // rows 0 to 7. The max() ensures each block has at least one row, and the same holds for
    // columns below.
    int y0 = ty * source->h / height, y1 = std::max(y0 + 1, (ty + 1) * source->h / height);
    for (int tx = 0; tx < width; ++tx) {
      int x0 = tx * source->w / width, x1 = std::max(x0 + 1, (tx + 1) * source->w / width);
      uint64_t alpha = 0, red = 0, green = 0, blue = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          uint32_t p = pixelAt(source, x, y);
          uint32_t a = p >> 24;
          // Colours are summed weighted by alpha, so transparent pixels add no colour. Colours are
          // later divided by the alpha total, and alpha itself by the pixel count.
          alpha += a, red += a * ((p >> 16) & 0xFF), green += a * ((p >> 8) & 0xFF), blue += a * (p & 0xFF);
        }
      uint64_t count = static_cast<uint64_t>((y1 - y0) * (x1 - x0));
      uint32_t out = 0;
      // A block with no visible pixel stays fully transparent, and this also avoids dividing by a
      // zero alpha total.
      if (alpha > 0)
        out = static_cast<uint32_t>(alpha / count) << 24 | static_cast<uint32_t>(red / alpha) << 16 |
              static_cast<uint32_t>(green / alpha) << 8 | static_cast<uint32_t>(blue / alpha);
      pixelAt(target.get(), tx, ty) = out;
    }
  }
  return target;
}

// True when the surface has colours of its own (a colour emoji), not white drawn with alpha.
bool hasOwnColours(SDL_Surface* surface) {
  // Transparent pixels are skipped. A single visible pixel whose colour is not pure white is
  // enough, because plain glyphs are rendered white.
  for (int y = 0; y < surface->h; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < surface->w; ++x)
      if ((row[x] >> 24) != 0 && (row[x] & 0xFFFFFF) != 0xFFFFFF) return true;
  }
  return false;
}

}  // namespace

int Font::height() const { return TTF_FontHeight(font_.get()); }

int Font::ascent() const { return TTF_FontAscent(font_.get()); }

// Runs in the order they stand from left to right: each character in DejaVu Sans when it has
// it, else in the first font that fontconfig finds with it; letters of right-to-left scripts,
// and the spaces and punctuation between them, in runs shaped right to left.
std::vector<Font::Run> Font::runs(std::string_view text) const {
  // All-ASCII text becomes one left-to-right run in the main font. The full path below would give
  // the same result: ASCII never asks the fallback, and its neutrals have no right-to-left
  // neighbours.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return {Run{std::string(text), font_.get(), false}};
  struct Placed {
    char32_t c;
    TTF_Font* font;
    Direction direction;
  };
  std::vector<Placed> placed;
  for (size_t i = 0; i < text.size(); i = base::nextUtf8Char(text, i)) {
    char32_t c = base::decodeUtf8(text.substr(i)).codePoint;
    TTF_Font* font = font_.get();
    // Combining characters take the previous character's font and direction, so they stay in its
    // run. At the very start of the text they are placed like any other character.
    if (attachesToPrevious(c) && !placed.empty()) {
      font = placed.back().font;
    } else if (c >= 0x80 && !TTF_GlyphIsProvided32(font_.get(), c) && fallback_) {
      if (TTF_Font* other = fallback_->fontFor(c, pointSize_)) font = other;
    }
    Direction direction = attachesToPrevious(c) && !placed.empty() ? placed.back().direction : directionOf(c);
    placed.push_back(Placed{c, font, direction});
  }
  // A neutral character between two right-to-left letters reads right to left with them.
  Direction before = Direction::LeftToRight;
  // A neutral becomes right to left only when the nearest strong characters on both sides are
  // right to left, and the text's ends count as left to right. So Hebrew, space, Hebrew gives a
  // right-to-left space, while Hebrew, space, "a" gives a left-to-right one.
  for (size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].direction != Direction::Neutral) {
      before = placed[i].direction;
      continue;
    }
    Direction after = Direction::LeftToRight;
    for (size_t j = i + 1; j < placed.size(); ++j)
      if (placed[j].direction != Direction::Neutral) {
        after = placed[j].direction;
        break;
      }
    placed[i].direction = before == Direction::RightToLeft && after == Direction::RightToLeft
                              ? Direction::RightToLeft
                              : Direction::LeftToRight;
  }
  std::vector<Run> result;
  for (const Placed& p : placed) {
    bool rightToLeft = p.direction == Direction::RightToLeft;
    // A new run starts whenever the font or the direction changes, and runs keep the text's order.
    if (result.empty() || result.back().font != p.font || result.back().rightToLeft != rightToLeft)
      result.push_back(Run{"", p.font, rightToLeft});
    result.back().text += base::encodeUtf8(p.c);
  }
  return result;
}

// Example: with a main font 16 pixels high, a run font 25 high is oversized (25 > 24), while one
// 24 high is not.
bool Font::isOversized(const Run& run) const { return TTF_FontHeight(run.font) > height() * 3 / 2; }

int Font::runWidth(const Run& run) const {
  // The direction must stay set during TTF_SizeUTF8, so that the width reflects right-to-left
  // shaping.
  RunDirection direction(run.font, run.rightToLeft, run.text);
  int w = 0, h = 0;
  TTF_SizeUTF8(run.font, run.text.c_str(), &w, &h);
  // Scales the width by the main font's height over the run font's height, matching the shrink
  // renderRun applies, so that measuring and drawing agree.
  if (isOversized(run)) w = std::max(1, w * height() / TTF_FontHeight(run.font));
  return w;
}

SurfacePtr Font::renderRun(const Run& run) const {
  RunDirection direction(run.font, run.rightToLeft, run.text);
  // Rendered in white so that draw() can tint plain glyphs through their alpha. A colour font
  // keeps its own colours.
  SurfacePtr surface = asArgb(SurfacePtr(TTF_RenderUTF8_Blended(run.font, run.text.c_str(), {255, 255, 255, 255})));
  if (surface && isOversized(run)) surface = shrunkToHeight(surface.get(), height());
  return surface;
}

int Font::width(std::string_view text) const {
  int w = 0;
  if (text.empty()) return 0;
  // Sums the run widths one after another: empty text measures 0 without building runs.
  for (const Run& run : runs(text)) w += runWidth(run);
  return w;
}

int Font::averageCharWidth() const {
  static const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // width/26 is twice the average letter width, and adding 1 before halving rounds it. For
  // example, 377 pixels gives 377/26 = 14, then (14+1)/2 = 7.
  return (width(letters) / 26 + 1) / 2;
}

void Font::draw(Canvas& canvas, std::string_view text, int x, int y, Color color, bool mnemonics) const {
  // Mnemonic marks are removed first, so the underline offsets below refer to caption.text.
  Caption caption = parseCaption(text, mnemonics);
  if (caption.text.empty()) return;
  int penX = x;
  for (const Run& run : runs(caption.text)) {
    SurfacePtr surface = renderRun(run);
    if (!surface) continue;
    // On the main font's baseline; a shrunk run fills the line.
    int runY = isOversized(run) ? y : y + ascent() - TTF_FontAscent(run.font);
    // A colour surface is copied row by row into a tightly packed buffer, because the surface's
    // pitch can exceed its width. Otherwise the white glyphs act as an alpha mask tinted with
    // `color`.
    if (hasOwnColours(surface.get())) {
      std::vector<Color> pixels;
      for (int row = 0; row < surface->h; ++row) {
        auto* line = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + row * surface->pitch);
        pixels.insert(pixels.end(), line, line + surface->w);
      }
      canvas.blend(pixels.data(), surface->w, surface->h, penX, runY);
    } else {
      canvas.drawAlphaMask(surface.get(), penX, runY, color);
    }
    // The pen advances by each rendered surface's width.
    penX += surface->w;
  }
  if (caption.underline != std::string::npos) {
    // The underline begins at the width of the text before the marked character and spans that
    // character's width. It is drawn one pixel below the baseline.
    int start = width(std::string_view(caption.text).substr(0, caption.underline));
    int length = width(std::string_view(caption.text).substr(caption.underline, caption.underlineLength));
    canvas.hline(x + start, y + ascent() + 1, length, color);
  }
}

std::vector<std::string> Font::wrap(std::string_view text, int maxWidth, bool breakWords) const {
  std::vector<std::string> lines;
  size_t start = 0;
  // Using <= lets a trailing newline add a final empty line: "a\n" gives "a" and "". Each
  // paragraph adds at least one line, so empty text gives one empty line.
  while (start <= text.size()) {
    size_t newline = text.find('\n', start);
    std::string_view paragraph =
        text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    std::string line;
    size_t i = 0;
    while (i < paragraph.size()) {
      size_t space = paragraph.find(' ', i);
      // Words are split at single spaces, so a double space produces an empty word and the space
      // is kept inside the line.
      std::string_view word = paragraph.substr(i, space == std::string_view::npos ? std::string_view::npos : space - i);
      std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
      // Accepting an empty word on an empty line guarantees progress even when maxWidth is
      // negative. Otherwise the break branch below would take zero bytes and loop forever.
      if (width(candidate) <= maxWidth || (line.empty() && word.empty())) {
        line = candidate;
      } else if (!line.empty()) {
        lines.push_back(line);
        line.clear();
        continue;
      } else if (!breakWords) {
        line = candidate;
      } else {
        // A word wider than the line: as many characters as fit, at least one.
        size_t cut = 0;
        // At least one character is taken even if it alone is too wide, so that i always advances.
        // With maxWidth 20 and 7-pixel letters, "abcdef" gives "ab" (14 fits, 21 doesn't), and
        // "cdef" is retried.
        while (cut < word.size()) {
          size_t next = base::nextUtf8Char(word, cut);
          if (cut > 0 && width(word.substr(0, next)) > maxWidth) break;
          cut = next;
        }
        lines.emplace_back(word.substr(0, cut));
        i += cut;
        continue;
      }
      // Moves past the word and the one space after it.
      i = space == std::string_view::npos ? paragraph.size() : space + 1;
    }
    lines.push_back(line);
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  return lines;
}

size_t Font::offsetAt(std::string_view text, int x) const {
  size_t offset = 0;
  while (offset < text.size()) {
    size_t next = base::nextUtf8Char(text, offset);
    // The caret goes before the first character whose midpoint lies right of x. With "a" spanning
    // 0–8, x=3 gives 0 and x=4 gives 1. Any x at or past the last midpoint gives text.size().
    int before = width(text.substr(0, offset)), after = width(text.substr(0, next));
    if (x < (before + after) / 2) break;
    offset = next;
  }
  return offset;
}

// The fallback gets the same 96×scale dots per inch that font() opens fonts at.
FontSet::FontSet(int scale)
    : scale_(scale), fallback_(std::make_unique<FontFallback>(96u * static_cast<unsigned>(scale))) {}

const Font* FontSet::withBaseUnits(int baseX, int baseY) const {
  // Only fonts already opened through font() can match, and averageCharWidth() is measured again
  // for each of them.
  for (const auto& [points, font] : fonts_)
    if (font.averageCharWidth() == baseX && font.height() == baseY) return &font;
  return nullptr;
}

const Font& FontSet::font(int pointSize) {
  // Zero and negative sizes share the 10-point entry.
  if (pointSize <= 0) pointSize = 10;
  auto found = fonts_.find(pointSize);
  if (found != fonts_.end()) return found->second;
  unsigned dpi = 96u * static_cast<unsigned>(scale_);
  FontPtr font(TTF_OpenFontDPI(kFontPath, pointSize, dpi, dpi));
  if (!font) throw std::runtime_error(std::string("cannot open the font ") + kFontPath + ": " + TTF_GetError());
  // std::map never moves its elements, so the returned reference and withBaseUnits' pointer stay
  // valid while the FontSet lives.
  return fonts_.emplace(pointSize, Font(std::move(font), pointSize, fallback_.get())).first->second;
}

}  // namespace tl::host::sdl
