// Captions and line breaking of the sdl display's text, with the real font.
#include <gtest/gtest.h>

#include <algorithm>

#include "display/font_fixture.h"
#include "host/sdl/text.h"

namespace tl::host::sdl {
namespace {

TEST(CaptionTest, MnemonicMarksAreTakenOutAndTheirLetterUnderlined) {
  struct Case {
    const char* text;
    const char* shown;
    size_t underline;
  };
  const Case cases[] = {
      {"&Open", "Open", 0},
      {"Pa&Use ", "PaUse ", 2},
      {"Save && Quit", "Save & Quit", std::string::npos},
      {"&&&Both", "&Both", 1},
      {"Trailing&", "Trailing&", std::string::npos},
      {"&\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 0},
  };
  for (const Case& c : cases) {
    Caption caption = parseCaption(c.text, true);
    EXPECT_EQ(caption.text, c.shown) << c.text;
    EXPECT_EQ(caption.underline, c.underline) << c.text;
  }
  EXPECT_EQ(parseCaption("&Open", true).underlineLength, 1u);
  EXPECT_EQ(parseCaption("&\xC3\xA9t\xC3\xA9", true).underlineLength, 2u) << "a whole UTF-8 character";
  EXPECT_EQ(parseCaption("&Open", false).text, "&Open") << "SS_NOPREFIX shows the ampersand";
}

TEST_F(FontTest, WrapBreaksAtSpacesNewlinesAndInsideOverlongWords) {
  const Font& font = *font_;
  int twoWords = font.width("alpha beta");
  EXPECT_EQ(font.wrap("alpha beta gamma", twoWords), (std::vector<std::string>{"alpha beta", "gamma"}));
  EXPECT_EQ(font.wrap("one\ntwo", 1000), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(font.wrap("", 100), (std::vector<std::string>{""}));
  // A word wider than the line is cut where it no longer fits, never lost.
  std::vector<std::string> pieces = font.wrap("abcdefghijklmnop", font.width("abcd"));
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_LE(font.width(piece), font.width("abcd")) << piece;
    joined += piece;
  }
  EXPECT_EQ(joined, "abcdefghijklmnop");
  EXPECT_GT(pieces.size(), 3u);
  // Kept whole, a long word stands alone on its line, with the words around it on theirs.
  EXPECT_EQ(font.wrap("a abcdefghijklmnop b", font.width("abcd"), false),
            (std::vector<std::string>{"a", "abcdefghijklmnop", "b"}));
}

TEST_F(FontTest, OffsetAtFindsTheNearestCharacterBoundary) {
  const Font& font = *font_;
  std::string text = "h\xC3\xA9llo";
  EXPECT_EQ(font.offsetAt(text, -5), 0u);
  EXPECT_EQ(font.offsetAt(text, font.width("h\xC3\xA9")), 3u) << "after the two-byte character";
  EXPECT_EQ(font.offsetAt(text, 10000), text.size());
}

TEST_F(FontTest, BaseUnitsComeFromTheFontsMetrics) {
  const Font& font = *font_;
  EXPECT_GT(font.averageCharWidth(), 4);
  EXPECT_GT(font.height(), font.averageCharWidth());
  EXPECT_EQ(fonts_.withBaseUnits(font.averageCharWidth(), font.height()), font_);
  EXPECT_EQ(fonts_.withBaseUnits(font.averageCharWidth() + 1, font.height()), nullptr);
}

constexpr Color kPaper = rgb(255, 255, 255);

// What the font draws for a text at the top left of a canvas, black on white.
std::vector<Color> drawn(const Font& font, std::string_view text) {
  Canvas canvas(font.height() * 12, font.height() * 3);
  canvas.fillRect(Rect{0, 0, canvas.width(), canvas.height()}, kPaper);
  font.draw(canvas, text, 0, 0, rgb(0, 0, 0));
  return canvas.pixels();
}

// Letters DejaVu Sans lacks are drawn with a font that has them; a character no font has shows
// the missing-letter box; a malformed byte shows U+FFFD.
TEST_F(FontTest, LettersComeFromAFontThatHasThemAndMalformedBytesShowTheReplacementCharacter) {
  const Font& font = *font_;
  const std::string song = "\xE6\xAD\x8C", music = "\xE9\x9F\xB3";
  const std::string unassigned = "\xF4\x8F\xBF\xBD";  // U+10FFFD, private: no font has it
  EXPECT_NE(drawn(font, song), drawn(font, unassigned)) << "no installed font has CJK letters (fonts-wqy-microhei)";
  EXPECT_NE(drawn(font, song), drawn(font, music)) << "two CJK letters drawn alike";
  EXPECT_GT(font.width(song + music), font.width(song));
  // Around the borrowed letters the text stays on DejaVu Sans's baseline and in its line.
  EXPECT_EQ(font.offsetAt("a" + song + "b", font.width("a" + song)), 4u);
  struct Malformed {
    const char* text;
    const char* shown;
  };
  for (const Malformed& m : {Malformed{"a\xFF" "b", "a\xEF\xBF\xBD" "b"}, Malformed{"\xE6\xAD", "\xEF\xBF\xBD"},
                             Malformed{"\xE6\xAD" "a", "\xEF\xBF\xBD" "a"}}) {
    EXPECT_EQ(drawn(font, m.text), drawn(font, m.shown)) << m.shown;
    EXPECT_EQ(font.width(m.text), font.width(m.shown)) << m.shown;
  }
}

// Hebrew and Arabic read from the right, and Arabic letters join.
TEST_F(FontTest, RightToLeftScriptsAreShapedRightToLeft) {
  const Font& font = *font_;
  const std::string alef = "\xD7\x90", bet = "\xD7\x91";
  // The first letter of a word stands at its right end: the left part shows the second.
  int betWidth = font.width(bet);
  ASSERT_GT(betWidth, 2);
  auto leftColumns = [&](const std::vector<Color>& pixels) {
    std::vector<Color> columns;
    int canvasWidth = font.height() * 12;
    for (size_t i = 0; i < pixels.size(); ++i)
      if (static_cast<int>(i % static_cast<size_t>(canvasWidth)) < betWidth - 1) columns.push_back(pixels[i]);
    return columns;
  };
  EXPECT_EQ(leftColumns(drawn(font, alef + bet)), leftColumns(drawn(font, bet)));
  // Seen, lam, meem joined, and kept apart by zero-width non-joiners.
  const std::string joined = "\xD8\xB3\xD9\x84\xD9\x85";
  const std::string apart = "\xD8\xB3\xE2\x80\x8C\xD9\x84\xE2\x80\x8C\xD9\x85";
  EXPECT_NE(drawn(font, joined), drawn(font, apart)) << "Arabic letters drawn in their isolated forms";
}

// A colour emoji font's letters (drawn at its one large size) are shrunk into the line, in
// their own colours.
TEST_F(FontTest, ColourEmojiFitTheLine) {
  const Font& font = *font_;
  const std::string crab = "\xF0\x9F\xA6\x80";  // U+1F980, a crab: not in DejaVu Sans
  std::vector<Color> pixels = drawn(font, crab);
  int canvasWidth = font.height() * 12;
  bool coloured = std::any_of(pixels.begin(), pixels.end(), [](Color p) {
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r != g || g != b;
  });
  if (!coloured) GTEST_SKIP() << "no colour emoji font is installed";
  for (size_t i = static_cast<size_t>(font.height()) * canvasWidth; i < pixels.size(); ++i)
    ASSERT_EQ(pixels[i], kPaper) << "drawn below the line";
  EXPECT_LE(font.width(crab), 2 * font.height());
}

}  // namespace
}  // namespace tl::host::sdl
