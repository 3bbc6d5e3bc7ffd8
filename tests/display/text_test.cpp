// Captions and line breaking of the sdl display's text, with the real font.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tl::host::sdl
