// String helpers of the Windows API: byte strings in UTF-8, case changes of A to Z only.
#include <cstdint>

#include <crt.h>

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence that a lead byte announces (1 for a stray byte).
int sequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

char upperOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lowerOf(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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
  const unsigned char* a = reinterpret_cast<const unsigned char*>(lpszString1 ? lpszString1 : "");
  const unsigned char* b = reinterpret_cast<const unsigned char*>(lpszString2 ? lpszString2 : "");
  for (;; ++a, ++b) {
    int x = static_cast<unsigned char>(lowerOf(static_cast<char>(*a)));
    int y = static_cast<unsigned char>(lowerOf(static_cast<char>(*b)));
    if (x != y || x == 0) return x - y;
  }
}

LPSTR AnsiUpper(LPSTR lpszString) { return convertInPlace(lpszString, upperOf); }

LPSTR AnsiLower(LPSTR lpszString) { return convertInPlace(lpszString, lowerOf); }

LPSTR AnsiNext(LPCSTR lpchCurrentChar) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(lpchCurrentChar);
  if (!p || *p == 0) return const_cast<LPSTR>(lpchCurrentChar);
  int length = sequenceLength(*p++);
  for (int i = 1; i < length && isContinuation(*p); ++i) ++p;
  return reinterpret_cast<LPSTR>(const_cast<unsigned char*>(p));
}

LPSTR AnsiPrev(LPCSTR lpchStart, LPCSTR lpchCurrentChar) {
  if (!lpchStart || !lpchCurrentChar || lpchCurrentChar <= lpchStart) return const_cast<LPSTR>(lpchStart);
  const char* lead = lpchCurrentChar - 1;
  for (int back = 0; back < 3 && lead > lpchStart && isContinuation(static_cast<unsigned char>(*lead)); ++back) --lead;
  // Only a lead byte whose sequence ends exactly here makes one character; else step one byte.
  if (AnsiNext(lead) == lpchCurrentChar) return const_cast<LPSTR>(lead);
  return const_cast<LPSTR>(lpchCurrentChar - 1);
}
