/*
 * Implements byte-string helpers: case folding and comparison that touch only ASCII letters, a
 * lenient UTF-8 reader, and a strict checker. decodeUtf8 goes by the shape of the bytes and
 * accepts any lead from C0 to F7. strictUtf8Length narrows the second byte for each lead, so only
 * shortest forms up to U+10FFFF pass; isValidUtf8 and validUtf8Of both rely on it. nextUtf8Char
 * and previousUtf8Char step with the lenient reader, so their boundaries match decodeUtf8 rather
 * than the strict check.
 */
#include "base/text.h"

#include <algorithm>

namespace tl::base {
namespace {

// previousUtf8Char never looks further back than this.
constexpr size_t kLongestSequence = 4;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The bytes a lead byte announces; 0 for a byte that cannot start a character.
size_t announcedLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 0;
}

// The length of the well-formed character at the start of `text`, or of its longest start that could
// still begin one (at least 1) when it is ill-formed: `wellFormed` tells which. The second byte's
// range depends on the lead, so that overlong forms, surrogates and values above U+10FFFF are refused.
size_t strictUtf8Length(std::string_view text, bool& wellFormed) {
  auto lead = static_cast<unsigned char>(text[0]);
  wellFormed = true;
  if (lead < 0x80) return 1;
  size_t announced = 0;
  unsigned char low = 0x80, high = 0xBF;
  // C0 and C1 can only begin overlong two-byte forms, so they fall to the ill-formed branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    announced = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    announced = 3;
    // E0 followed by 80-9F would be an overlong form, and ED followed by A0-BF would be a
    // surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    announced = 4;
    // F0 followed by 80-8F is overlong and F4 followed by 90-BF exceeds U+10FFFF; F5-F7 are
    // refused outright.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    wellFormed = false;
    return 1;
  }
  size_t length = 1;
  for (; length < announced && length < text.size(); ++length) {
    auto byte = static_cast<unsigned char>(text[length]);
    // Only the second byte has a range that depends on the lead. For E0 9F the loop stops at
    // length 1, so the replacement covers only E0, and 9F is then judged on its own.
    bool fits = length == 1 ? byte >= low && byte <= high : isContinuation(byte);
    if (!fits) break;
  }
  // A sequence cut short by the end of the text is ill-formed too; length tells how far it got.
  wellFormed = length == announced;
  return length;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    bool wellFormed = true;
    at += strictUtf8Length(text.substr(at), wellFormed);
    if (!wellFormed) return false;
  }
  return true;
}

std::string validUtf8Of(std::string_view text) {
  // Each ill-formed stretch becomes one replacement, so E0 A0 41 gives U+FFFD followed by A.
  static const std::string kReplacement = encodeUtf8(kReplacementCharacter);
  std::string valid;
  valid.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    bool wellFormed = true;
    size_t length = strictUtf8Length(text.substr(at), wellFormed);
    if (wellFormed)
      valid.append(text.substr(at, length));
    else
      valid += kReplacement;
    at += length;
  }
  return valid;
}

std::string escapedBytesOf(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Doubling the backslash keeps a literal \x in the input apart from an escape, which is what
    // makes the form unique.
    if (byte == '\\') {
      escaped += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      escaped += c;
    } else {
      escaped += "\\x";
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xF];
    }
  }
  return escaped;
}

char foldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string foldCaseOf(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), foldCase);
  return folded;
}

std::string upperCaseOf(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), upperCase);
  return upper;
}

int compareIgnoreCase(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    auto x = static_cast<unsigned char>(foldCase(a[i]));
    auto y = static_cast<unsigned char>(foldCase(b[i]));
    // Bytes compare unsigned, so UTF-8 bytes sort after ASCII.
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && compareIgnoreCase(a, b) == 0;
}

Utf8Char decodeUtf8(std::string_view text) {
  if (text.empty()) return {};
  auto lead = static_cast<unsigned char>(text[0]);
  size_t announced = announcedLength(lead);
  if (announced == 0) return {kReplacementCharacter, 1};
  if (announced == 1) return {lead, 1};
  // 0x7F >> announced keeps the lead's payload bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t codePoint = lead & (0x7F >> announced);
  size_t length = 1;
  while (length < announced && length < text.size() && isContinuation(static_cast<unsigned char>(text[length]))) {
    codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[length]) & 0x3F);
    ++length;
  }
  // A sequence that is cut short yields one replacement spanning the bytes read, so callers move
  // past all of them.
  if (length < announced) return {kReplacementCharacter, length};
  return {codePoint, length};
}

std::string encodeUtf8(char32_t codePoint) {
  // Surrogates and values up to U+1FFFFF still encode, to match what decodeUtf8 reads.
  if (codePoint > 0x1FFFFF) codePoint = kReplacementCharacter;
  if (codePoint < 0x80) return std::string(1, static_cast<char>(codePoint));
  size_t length = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
  std::string bytes(length, '\0');
  // Continuation bytes fill from the end, six bits each, and the rest goes into the lead: U+20AC
  // gives AC, then 82, then E0|2 = E2.
  for (size_t i = length - 1; i > 0; --i) {
    bytes[i] = static_cast<char>(0x80 | (codePoint & 0x3F));
    codePoint >>= 6;
  }
  static constexpr unsigned char kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0};
  bytes[0] = static_cast<char>(kLeadMarks[length] | codePoint);
  return bytes;
}

size_t nextUtf8Char(std::string_view text, size_t at) {
  if (at >= text.size()) return text.size();
  return at + decodeUtf8(text.substr(at)).length;
}

size_t previousUtf8Char(std::string_view text, size_t at) {
  at = std::min(at, text.size());
  if (at == 0) return 0;
  size_t lead = at - 1;
  while (at - lead < kLongestSequence && lead > 0 && isContinuation(static_cast<unsigned char>(text[lead]))) --lead;
  // A candidate counts only if decoding from it ends exactly at `at`: for 41 80 with at = 2 it
  // backs up to 0, decodes to 1, and returns 1.
  if (nextUtf8Char(text, lead) == at) return lead;
  return at - 1;
}

}  // namespace tl::base
