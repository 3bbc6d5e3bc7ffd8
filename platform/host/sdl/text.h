// Text for the windows: DejaVu Sans at a template font's point size, measured and drawn with
// mnemonic underlines ("&Open" shows an underlined O; "&&" is one ampersand).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"
#include "sdl_handles.h"

namespace tl::host::sdl {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A caption with its mnemonic marks taken out, and where the underlined character lies.
struct Caption {
  std::string text;
  size_t underline = std::string::npos;  // byte offset of the mnemonic character
  size_t underlineLength = 0;
};
Caption parseCaption(std::string_view text, bool mnemonics);

class Font {
 public:
  explicit Font(FontPtr font) : font_(std::move(font)) {}
  int height() const;
  int ascent() const;
  int width(std::string_view text) const;
  // Pixels per 4 horizontal dialog units: the average width of the 52 Latin letters.
  int averageCharWidth() const;
  // Draws one line at (x, y), its top edge; mnemonics underline the marked character.
  void draw(Canvas& canvas, std::string_view text, int x, int y, Color color, bool mnemonics = false) const;
  // Breaks text into lines no wider than `width` at spaces (and at newlines). A word wider
  // than the line is broken between characters, or with `breakWords` false stays whole on a
  // line of its own (as a static control's word break leaves it, clipped at its right edge).
  std::vector<std::string> wrap(std::string_view text, int width, bool breakWords = true) const;
  // The byte offset in `text` nearest to pixel `x` from its start.
  size_t offsetAt(std::string_view text, int x) const;

 private:
  FontPtr font_;
};

class FontSet {
 public:
  // `scale` multiplies the 96 dots per inch at which point sizes are turned into pixels.
  explicit FontSet(int scale) : scale_(scale) {}
  // The font for a point size (0: the system font's 10 points); throws when the file cannot be read.
  const Font& font(int pointSize);
  int scale() const { return scale_; }
  // A font opened before whose dialog base units are these (a dialog's template font), or null.
  const Font* withBaseUnits(int baseX, int baseY) const;

 private:
  int scale_;
  std::map<int, Font> fonts_;
};

}  // namespace tl::host::sdl
