// Byte strings of the platform: ASCII case and UTF-8 characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tl::base {

// Case: only A to Z and a to z change; every other byte (UTF-8 included) stays, whatever the C locale.
char foldCase(char c);   // A-Z to a-z: the form names are compared in
char upperCase(char c);  // a-z to A-Z
std::string foldCaseOf(std::string_view text);
std::string upperCaseOf(std::string_view text);

// Byte by byte after folding, bytes taken unsigned, a prefix first: -1, 0 or 1.
int compareIgnoreCase(std::string_view a, std::string_view b);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// UTF-8 by the shape of its bytes, as the platform has always read it: a lead byte C0-DF, E0-EF or F0-F7
// and its continuation bytes make one character, overlong forms and surrogates included (up to U+1FFFFF).
constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Char {
  char32_t codePoint = 0;
  size_t length = 0;  // bytes it takes; 0 only for an empty text
};

// The character at the start of `text`. A byte that starts nothing (80-BF, F8-FF) is one malformed byte;
// a lead cut short by the end or by a byte that does not continue it is malformed as far as it goes.
// Malformed bytes read as kReplacementCharacter.
Utf8Char decodeUtf8(std::string_view text);
// The bytes of `codePoint`; beyond U+1FFFFF those of kReplacementCharacter.
std::string encodeUtf8(char32_t codePoint);
// The offset of the character after the one at `at` (text.size() at and after the end).
size_t nextUtf8Char(std::string_view text, size_t at);
// The offset of the character that ends at `at` as decodeUtf8 reads it (malformed bytes included); one byte
// back where none ends exactly there. Bytes after `at` count: a sequence running past it does not end there.
size_t previousUtf8Char(std::string_view text, size_t at);

// Text for whatever leaves the program (the desktop bus, the event log, window titles), which takes only
// well-formed UTF-8: shortest forms, no surrogates, nothing above U+10FFFF. Each ill-formed sequence (a
// stray byte, or a lead with as many of its continuation bytes as could still be well-formed) becomes one
// U+FFFD; well-formed text comes back unchanged.
bool isValidUtf8(std::string_view text);
std::string validUtf8Of(std::string_view text);
// The bytes of `text` with printable ASCII kept, a backslash doubled and every other byte written as \xNN:
// a form of any byte string in plain ASCII that two different strings never share.
std::string escapedBytesOf(std::string_view text);

}  // namespace tl::base
