#include "text.h"

#include <stdexcept>

#include "base/text.h"

namespace tl::host::sdl {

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

int Font::height() const { return TTF_FontHeight(font_.get()); }

int Font::ascent() const { return TTF_FontAscent(font_.get()); }

int Font::width(std::string_view text) const {
  if (text.empty()) return 0;
  int w = 0, h = 0;
  std::string copy(text);
  TTF_SizeUTF8(font_.get(), copy.c_str(), &w, &h);
  return w;
}

int Font::averageCharWidth() const {
  static const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return (width(letters) / 26 + 1) / 2;
}

void Font::draw(Canvas& canvas, std::string_view text, int x, int y, Color color, bool mnemonics) const {
  Caption caption = parseCaption(text, mnemonics);
  if (caption.text.empty()) return;
  SurfacePtr surface(TTF_RenderUTF8_Blended(font_.get(), caption.text.c_str(), SDL_Color{255, 255, 255, 255}));
  if (!surface) return;
  canvas.drawAlphaMask(surface.get(), x, y, color);
  if (caption.underline != std::string::npos) {
    int start = width(std::string_view(caption.text).substr(0, caption.underline));
    int length = width(std::string_view(caption.text).substr(caption.underline, caption.underlineLength));
    canvas.hline(x + start, y + ascent() + 1, length, color);
  }
}

std::vector<std::string> Font::wrap(std::string_view text, int maxWidth, bool breakWords) const {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t newline = text.find('\n', start);
    std::string_view paragraph =
        text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    std::string line;
    size_t i = 0;
    while (i < paragraph.size()) {
      size_t space = paragraph.find(' ', i);
      std::string_view word = paragraph.substr(i, space == std::string_view::npos ? std::string_view::npos : space - i);
      std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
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
        while (cut < word.size()) {
          size_t next = base::nextUtf8Char(word, cut);
          if (cut > 0 && width(word.substr(0, next)) > maxWidth) break;
          cut = next;
        }
        lines.emplace_back(word.substr(0, cut));
        i += cut;
        continue;
      }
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
    int before = width(text.substr(0, offset)), after = width(text.substr(0, next));
    if (x < (before + after) / 2) break;
    offset = next;
  }
  return offset;
}

const Font* FontSet::withBaseUnits(int baseX, int baseY) const {
  for (const auto& [points, font] : fonts_)
    if (font.averageCharWidth() == baseX && font.height() == baseY) return &font;
  return nullptr;
}

const Font& FontSet::font(int pointSize) {
  if (pointSize <= 0) pointSize = 10;
  auto found = fonts_.find(pointSize);
  if (found != fonts_.end()) return found->second;
  unsigned dpi = 96u * static_cast<unsigned>(scale_);
  FontPtr font(TTF_OpenFontDPI(kFontPath, pointSize, dpi, dpi));
  if (!font) throw std::runtime_error(std::string("cannot open the font ") + kFontPath + ": " + TTF_GetError());
  return fonts_.emplace(pointSize, Font(std::move(font))).first->second;
}

}  // namespace tl::host::sdl
