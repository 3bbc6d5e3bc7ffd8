// Text for the windows: DejaVu Sans at a template font's point size, measured and drawn with
// mnemonic underlines ("&Open" shows an underlined O; "&&" is one ampersand). A character that
// DejaVu Sans lacks is drawn with a font that fontconfig finds for it; malformed UTF-8 shows
// U+FFFD.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"
#include "font_fallback.h"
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
  // `fallback` (may be null: DejaVu Sans alone) outlives the font.
  Font(FontPtr font, int pointSize, FontFallback* fallback)
      : font_(std::move(font)), pointSize_(pointSize), fallback_(fallback) {}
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
  // A stretch of text drawn with one font in one direction.
  struct Run {
    std::string text;  // well-formed UTF-8
    TTF_Font* font;
    bool rightToLeft;
  };
  std::vector<Run> runs(std::string_view text) const;
  // A bitmap font (colour emoji) comes at its one size, many lines tall: its runs are shrunk
  // to this font's height.
  bool isOversized(const Run& run) const;
  int runWidth(const Run& run) const;
  // The run's pixels (white, or a colour font's own colours), at this font's height when its
  // font is a taller bitmap font.
  SurfacePtr renderRun(const Run& run) const;

  FontPtr font_;
  int pointSize_;
  FontFallback* fallback_;
};

class FontSet {
 public:
  // `scale` multiplies the 96 dots per inch at which point sizes are turned into pixels.
  explicit FontSet(int scale);
  // The font for a point size (0: the system font's 10 points); throws when the file cannot be read.
  const Font& font(int pointSize);
  int scale() const { return scale_; }
  // A font opened before whose dialog base units are these (a dialog's template font), or null.
  const Font* withBaseUnits(int baseX, int baseY) const;

 private:
  int scale_;
  std::unique_ptr<FontFallback> fallback_;
  std::map<int, Font> fonts_;
};

}  // namespace tl::host::sdl
