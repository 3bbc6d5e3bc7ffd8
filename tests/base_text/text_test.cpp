// ASCII case and UTF-8 characters of the platform's byte strings.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace {

using namespace std::string_view_literals;
using tl::base::kReplacementCharacter;

TEST(Case, OnlyAsciiLettersChange) {
  // Only 'A' to 'Z' and 'a' to 'z' change. The neighbours '@', '[', '`' and '{' mark the edges of
  // those ranges, and bytes of 0x80 and above keep their value.
  struct Row {
    char byte, folded, upper;
  };
  const Row rows[] = {
      {'A', 'a', 'A'},
      {'Z', 'z', 'Z'},
      {'a', 'a', 'A'},
      {'z', 'z', 'Z'},
      {'@', '@', '@'},
      {'[', '[', '['},
      {'`', '`', '`'},
      {'{', '{', '{'},
      {'5', '5', '5'},
      {'\0', '\0', '\0'},
      {'\xC0', '\xC0', '\xC0'},  // Latin-1 capital A grave, or a
                                 // UTF-8 lead: never folded
      {'\xE0', '\xE0', '\xE0'},
      {'\xC3', '\xC3', '\xC3'},
      {'\xFF', '\xFF', '\xFF'},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(tl::base::foldCase(row.byte), row.folded) << int(static_cast<unsigned char>(row.byte));
    EXPECT_EQ(tl::base::upperCase(row.byte), row.upper) << int(static_cast<unsigned char>(row.byte));
  }
  EXPECT_EQ(tl::base::foldCaseOf("Song \xc3\xa9t\xc3\x89 Z@[`{"), "song \xc3\xa9t\xc3\x89 z@[`{");
  EXPECT_EQ(tl::base::upperCaseOf("Song \xc3\xa9t\xc3\x89 Z@[`{"), "SONG \xc3\xa9T\xc3\x89 Z@[`{");
  // The sv literal keeps the embedded NUL, so the whole view is converted.
  EXPECT_EQ(tl::base::upperCaseOf("a\0b"sv), "A\0B"sv) << "the whole view, not up to a NUL";
}

// compareIgnoreCase answers -1, 0 or 1 after folding to lower case and comparing bytes as
// unsigned. Each row is checked both ways round, and equalsIgnoreCase must agree with order 0.
TEST(Case, ComparisonFoldsToLowerAndOrdersBytesUnsigned) {
  struct Row {
    std::string_view a, b;
    int order;
  };
  const Row rows[] = {
      {"C:\\Sounds", "c:\\SOUNDS", 0},
      {"BWCC.DLL", "bwcc.dll", 0},
      {"", "", 0},
      {"abc", "ABD", -1},
      {"abc", "AB", 1},
      {"", "a", -1},
      {"_", "A", -1},  // folded to lower case '_' (5F) sorts before 'a' (61), as lstrcmpi does
      {"[x]", "a", -1},
      {"\xc3\xa9", "z", 1},          // UTF-8 after ASCII
      {"\xc3\x89", "\xc3\xa9", -1},  // E acute and e acute are not folded
      {"a\0b"sv, "a", 1},            // a NUL is a byte like any other
      {"a\0b"sv, "A\0B"sv, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(tl::base::compareIgnoreCase(row.a, row.b), row.order) << row.a << " ~ " << row.b;
    EXPECT_EQ(tl::base::compareIgnoreCase(row.b, row.a), -row.order) << row.b << " ~ " << row.a;
    EXPECT_EQ(tl::base::equalsIgnoreCase(row.a, row.b), row.order == 0) << row.a << " ~ " << row.b;
  }
}

// decodeUtf8 reads one character from the front and returns its code point and byte count. Judging
// by shape alone, overlong forms, surrogates and values up to 0x1FFFFF come back as their value.
// Stray continuations, leads from F8 up, and sequences cut by the end or by a byte that is no
// continuation give kReplacementCharacter. The length covers the lead plus the continuations
// actually seen, so "\xE2\x82z" gives 2 and "\xE2\xC3\xA9" gives 1.
TEST(Utf8, DecodesOneCharacterByTheShapeOfItsBytes) {
  struct Row {
    std::string_view bytes;
    char32_t codePoint;
    size_t length;
    const char* what;
  };
  const Row rows[] = {
      {"", 0, 0, "empty"},
      {"\0"sv, 0, 1, "NUL"},
      {"A", 'A', 1, "ASCII"},
      {"\x7F", 0x7F, 1, "last single byte"},
      {"\xC2\x80", 0x80, 2, "first two-byte"},
      {"\xC3\xA9z", 0xE9, 2, "e acute, then more"},
      {"\xE2\x82\xAC", 0x20AC, 3, "euro sign"},
      {"\xEF\xBF\xBD", kReplacementCharacter, 3, "a real replacement character"},
      {"\xF0\x9F\x8E\xB5", 0x1F3B5, 4, "musical note"},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, "last code point"},
      {"\xF4\x90\x80\x80", 0x110000, 4, "beyond Unicode, by shape"},
      {"\xF7\xBF\xBF\xBF", 0x1FFFFF, 4, "largest four-byte shape"},
      {"\xC0\x80", 0, 2, "overlong NUL"},
      {"\xC1\xBF", 0x7F, 2, "overlong two-byte"},
      {"\xE0\x80\xAF", 0x2F, 3, "overlong slash"},
      {"\xF0\x80\x80\x80", 0, 4, "overlong four-byte"},
      {"\xED\xA0\x80", 0xD800, 3, "high surrogate"},
      {"\xED\xBF\xBF", 0xDFFF, 3, "low surrogate"},
      {"\x80", kReplacementCharacter, 1, "stray continuation"},
      {"\xBF\x80", kReplacementCharacter, 1, "continuations without a lead: one at a time"},
      {"\xF8\x88\x80\x80\x80", kReplacementCharacter, 1, "five-byte lead"},
      {"\xFE", kReplacementCharacter, 1, "FE"},
      {"\xFF", kReplacementCharacter, 1, "FF"},
      {"\xC3", kReplacementCharacter, 1, "two-byte lead at the end"},
      {"\xE2\x82", kReplacementCharacter, 2, "three-byte sequence cut by the end"},
      {"\xF0\x9F\x8E", kReplacementCharacter, 3, "four-byte sequence cut by the end"},
      {"\xE2\x82z", kReplacementCharacter, 2, "cut by an ASCII byte"},
      {"\xC3 ", kReplacementCharacter, 1, "lead then blank"},
      {"\xE2\xC3\xA9", kReplacementCharacter, 1, "cut by another lead"},
  };
  for (const Row& row : rows) {
    tl::base::Utf8Char decoded = tl::base::decodeUtf8(row.bytes);
    EXPECT_EQ(decoded.codePoint, row.codePoint) << row.what;
    EXPECT_EQ(decoded.length, row.length) << row.what;
  }
}

// Any value up to 0x1FFFFF is written in one to four bytes by shape, surrogates included. Anything
// larger becomes the replacement character's bytes.
TEST(Utf8, EncodesUpToTheLargestFourByteShape) {
  struct Row {
    char32_t codePoint;
    std::string_view bytes;
  };
  const Row rows[] = {
      {0, "\0"sv},
      {'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD800, "\xED\xA0\x80"},  // a surrogate is written as it is read
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
      {0x200000, "\xEF\xBF\xBD"},
      {0xFFFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(tl::base::encodeUtf8(row.codePoint), row.bytes) << std::hex << uint32_t{row.codePoint};
}

TEST(Utf8, EveryEncodedCodePointDecodesToItself) {
  // Covers all 0x200000 values, so every shape encodeUtf8 writes is read back whole. ASSERT stops
  // at the first failure instead of reporting many.
  for (char32_t codePoint = 0; codePoint <= 0x1FFFFF; ++codePoint) {
    std::string bytes = tl::base::encodeUtf8(codePoint);
    tl::base::Utf8Char decoded = tl::base::decodeUtf8(bytes);
    ASSERT_EQ(decoded.codePoint, codePoint);
    ASSERT_EQ(decoded.length, bytes.size()) << std::hex << uint32_t{codePoint};
  }
}

TEST(Utf8, StepsOverWholeCharactersBothWays) {
  // nextUtf8Char gives the end of the character that starts at from. previousUtf8Char gives the
  // start of the one ending before from. A from past the end counts as the end: on "abc", 9 gives
  // 3 and 2. Stray continuations count one byte each, and a cut sequence counts as one character.
  struct Row {
    std::string_view text;
    size_t from, next, previous;
    const char* what;
  };
  const Row rows[] = {
      {"a\xC3\xA9\xE2\x82\xAC", 1, 3, 0, "from a two-byte character"},
      {"a\xC3\xA9\xE2\x82\xAC", 3, 6, 1, "from a three-byte character"},
      {"a\xC3\xA9\xE2\x82\xAC", 6, 6, 3, "from the end"},
      {"\xF0\x9F\x8E\xB5z", 4, 5, 0, "back over four bytes"},
      {"abc", 0, 1, 0, "the start stays put"},
      {"abc", 9, 3, 2, "past the end counts as the end"},
      {"a\x82\x82z", 3, 4, 2, "stray continuations: one byte each"},
      {"a\x82\x82z", 1, 2, 0, "stray continuation after ASCII"},
      {"\xE2\x82", 0, 2, 0, "a cut sequence is one malformed character"},
      {"\xE2\x82z", 2, 3, 0, "back over a sequence cut by a byte"},
      {"\xE2\x82\xAC", 2, 3, 1, "inside a character whose sequence runs on"},
      {"\xE2\x82\xAC", 1, 2, 0, "just after its lead"},
      {"a\x80\x80\x80\x80", 5, 5, 4, "more continuations than a sequence holds"},
      {"\x80\x80", 2, 2, 1, "continuations at the very start"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(tl::base::nextUtf8Char(row.text, row.from), row.next) << row.what;
    EXPECT_EQ(tl::base::previousUtf8Char(row.text, row.from), row.previous) << row.what;
  }
}

// Walking forward and walking back meet the same boundaries in any text, however malformed.
TEST(Utf8, ForwardAndBackwardWalksAgree) {
  // The bytes are ASCII, two continuation bytes, a two-, three- and four-byte lead, and F8. All
  // 7^6 = 117649 six-byte strings are tried.
  const char alphabet[] = {'a', '\x80', '\xBF', '\xC3', '\xE2', '\xF0', '\xF8'};
  constexpr int kLength = 6;
  std::string text(kLength, '\0');
  std::vector<size_t> counters(kLength, 0);
  for (;;) {
    for (int i = 0; i < kLength; ++i) text[i] = alphabet[counters[i]];
    // The forward walk steps next from 0. The backward walk steps previous from the end and
    // inserts at the front, so both lists come out in ascending order and must match exactly.
    std::vector<size_t> forward{0}, backward{text.size()};
    while (forward.back() < text.size()) forward.push_back(tl::base::nextUtf8Char(text, forward.back()));
    while (backward.front() > 0) backward.insert(backward.begin(), tl::base::previousUtf8Char(text, backward.front()));
    ASSERT_EQ(forward, backward) << testing::PrintToString(text);
    int digit = 0;
    while (digit < kLength && ++counters[digit] == std::size(alphabet)) counters[digit++] = 0;
    if (digit == kLength) break;
  }
}

// Text leaving the program: each ill-formed sequence becomes one U+FFFD, the longest start of a
// character that could still be well-formed counting as one sequence.
TEST(Utf8, OutgoingTextIsWellFormedWithOneReplacementPerBadSequence) {
  struct Case {
    std::string_view in, out;
  };
  // Unlike decodeUtf8, validUtf8Of rejects overlong forms, surrogates and values above U+10FFFF.
  // In those, no lead starts a sequence that could still be well-formed, so each byte gets its own
  // U+FFFD. isValidUtf8 is true exactly when the text comes out unchanged.
  const Case cases[] = {
      {"plain.wav", "plain.wav"},
      {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xB5"},
      {"caf\xE9.wav", "caf\uFFFD.wav"},                  // Latin-1
      {"\x80\xBF", "\uFFFD\uFFFD"},                      // stray continuations, one each
      {"\xE6\x97.wav", "\uFFFD.wav"},                    // a lead cut short: one for the whole start
      {"\xE6\x97", "\uFFFD"},                            // ... also by the end
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong '/'
      {"\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},            // overlong, three bytes
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // U+FFFD itself stays one
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(tl::base::validUtf8Of(c.in), c.out);
    EXPECT_EQ(tl::base::isValidUtf8(c.in), c.in == c.out);
    EXPECT_TRUE(tl::base::isValidUtf8(c.out));
  }
}

// Over every short string of bytes that matter: the result is well-formed, well-formed text is
// kept, and the escaped forms of two different strings differ (so two names never log the same).
TEST(Utf8, EveryShortStringBecomesWellFormedAndEscapesApart) {
  // 'a', backslash and 'x' are the characters an escape is made of, so literal text could pose as
  // an escaped byte. The rest are edges of the continuation range, leads whose second byte is
  // limited, and FF. The loop covers 13^4 = 28561 strings.
  const char alphabet[] = {'a',    '\\',   'x',    '\x80', '\x9F', '\xA0', '\xBF',
                           '\xC2', '\xE0', '\xED', '\xF0', '\xF4', '\xFF'};
  constexpr int kLength = 4;
  std::set<std::string> escaped;
  size_t strings = 0;
  std::vector<size_t> counters(kLength, 0);
  for (;;) {
    std::string text(kLength, '\0');
    for (int i = 0; i < kLength; ++i) text[i] = alphabet[counters[i]];
    std::string valid = tl::base::validUtf8Of(text);
    ASSERT_TRUE(tl::base::isValidUtf8(valid)) << testing::PrintToString(text);
    if (tl::base::isValidUtf8(text)) {
      ASSERT_EQ(valid, text);
    }
    // The escaped form must itself be valid UTF-8. Every form goes into a set, and the set's size
    // is compared with the number of strings at the end.
    std::string form = tl::base::escapedBytesOf(text);
    ASSERT_TRUE(tl::base::isValidUtf8(form));
    escaped.insert(form);
    ++strings;
    // The same odometer as in the walk test, over 4 digits of 13 values each.
    int digit = 0;
    while (digit < kLength && ++counters[digit] == std::size(alphabet)) counters[digit++] = 0;
    if (digit == kLength) break;
  }
  EXPECT_EQ(escaped.size(), strings) << "two strings escaped alike";
}

}  // namespace
