// String helpers of the Windows API: byte strings in UTF-8, case changes of A to Z only.
#include <cstdint>
#include <cstring>

#include <crt.h>

#include "base/text.h"

namespace {

constexpr size_t kLongestCharacter = 4;  // bytes of a UTF-8 sequence

// Windows passes a single character in the low word of the pointer.
bool isCharacterNotPointer(const char* p) { return reinterpret_cast<uintptr_t>(p) <= 0xFFFF; }

template <typename Convert>
LPSTR convertInPlace(LPSTR text, Convert convert) {
  if (isCharacterNotPointer(text)) {
    char c = static_cast<char>(reinterpret_cast<uintptr_t>(text) & 0xFF);
    return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(convert(c))));
  }
  for (char* p = text; *p; ++p) *p = convert(*p);
  return text;
}

}  // namespace

LPSTR lstrcpy(LPSTR lpszString1, LPCSTR lpszString2) {
  if (!lpszString1 || !lpszString2) return nullptr;
  return std::strcpy(lpszString1, lpszString2);
}

LPSTR lstrcat(LPSTR lpszString1, LPCSTR lpszString2) {
  if (!lpszString1 || !lpszString2) return nullptr;
  return std::strcat(lpszString1, lpszString2);
}

int lstrlen(LPCSTR lpszString) { return lpszString ? static_cast<int>(std::strlen(lpszString)) : 0; }

int lstrcmpi(LPCSTR lpszString1, LPCSTR lpszString2) {
  return tl::base::compareIgnoreCase(lpszString1 ? lpszString1 : "", lpszString2 ? lpszString2 : "");
}

LPSTR AnsiUpper(LPSTR lpszString) { return convertInPlace(lpszString, tl::base::upperCase); }

LPSTR AnsiLower(LPSTR lpszString) { return convertInPlace(lpszString, tl::base::foldCase); }

LPSTR AnsiNext(LPCSTR lpchCurrentChar) {
  if (!lpchCurrentChar) return nullptr;
  std::string_view character(lpchCurrentChar, strnlen(lpchCurrentChar, kLongestCharacter));
  return const_cast<LPSTR>(lpchCurrentChar + tl::base::decodeUtf8(character).length);
}

LPSTR AnsiPrev(LPCSTR lpchStart, LPCSTR lpchCurrentChar) {
  if (!lpchStart || !lpchCurrentChar || lpchCurrentChar <= lpchStart) return const_cast<LPSTR>(lpchStart);
  // The bytes after the current character decide whether the sequence before it ends there.
  size_t offset = static_cast<size_t>(lpchCurrentChar - lpchStart);
  std::string_view text(lpchStart, offset + strnlen(lpchCurrentChar, kLongestCharacter));
  return const_cast<LPSTR>(lpchStart + tl::base::previousUtf8Char(text, offset));
}
