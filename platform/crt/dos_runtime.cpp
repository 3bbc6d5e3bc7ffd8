// The DOS runtime's path, number and random helpers.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/dos_path.h"

#include <crt.h>

namespace {

// Each output buffer of tl_splitpath is taken to hold this many bytes with its terminating zero,
// so a part may be at most 255 bytes.
constexpr size_t kPartSize = 256;

// A null destination means the caller does not want this part.
void copyPart(char* destination, std::string_view part) {
  if (!destination) return;
  part.copy(destination, part.size());
  destination[part.size()] = '\0';
}

// The classic runtime's generator: 15 bits out of a 32-bit linear congruence.
uint32_t randomState = 1;

}  // namespace

void tl_splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  std::string_view rest = path ? path : "";
  std::string_view drivePart, dirPart, namePart, extPart;
  // Any character followed by a colon counts as a drive. For example "C:\A\B.TXT" splits into
  // "C:", "\A\", "B" and ".TXT".
  if (rest.size() >= 2 && rest[1] == ':') {
    drivePart = rest.substr(0, 2);
    rest.remove_prefix(2);
  }
  size_t lastSeparator = rest.find_last_of("\\/");
  if (lastSeparator != std::string_view::npos) {
    dirPart = rest.substr(0, lastSeparator + 1);
    rest.remove_prefix(lastSeparator + 1);
  }
  // The extension begins at the last dot of the file name only, so dots in directories never
  // count. With no dot, substr(0, npos) takes the whole rest as the name.
  size_t lastDot = rest.rfind('.');
  namePart = rest.substr(0, lastDot);
  if (lastDot != std::string_view::npos) extPart = rest.substr(lastDot);
  // A part that does not fit its 256 bytes is not cut short into another name: all parts stay empty.
  if (dirPart.size() >= kPartSize || namePart.size() >= kPartSize || extPart.size() >= kPartSize) {
    drivePart = dirPart = namePart = extPart = {};
  }
  copyPart(drive, drivePart);
  copyPart(dir, dirPart);
  copyPart(fname, namePart);
  copyPart(ext, extPart);
}

char* tl_getcwd(char* buffer, int maxlen) {
  std::string cwd = tl::kernel::currentDosDirectory();
  if (cwd.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  if (!buffer) {
    // With no buffer given, one is allocated with malloc that holds the directory and is at least
    // maxlen bytes; the caller owns it.
    size_t size = std::max(cwd.size() + 1, static_cast<size_t>(std::max(maxlen, 0)));
    buffer = static_cast<char*>(std::malloc(size));
    if (!buffer) {
      errno = ENOMEM;
      return nullptr;
    }
  } else if (maxlen <= 0 || cwd.size() + 1 > static_cast<size_t>(maxlen)) {
    errno = ERANGE;
    return nullptr;
  }
  std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
  return buffer;
}

char* tl_itoa(int value, char* string, int radix) {
  if (!string) return string;
  if (radix < 2 || radix > 36) {
    string[0] = '\0';
    return string;
  }
  // Only radix 10 writes a minus sign; other radixes show the 32-bit pattern, so -1 in radix 16
  // gives "ffffffff". Subtracting from 0u keeps INT_MIN's magnitude, 2147483648, exact.
  bool negative = radix == 10 && value < 0;
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // Digits are collected least significant first and copied out in reverse; radix 2 needs at most
  // 32 of them.
  char digits[33];
  int count = 0;
  do {
    uint32_t digit = magnitude % static_cast<uint32_t>(radix);
    digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    magnitude /= static_cast<uint32_t>(radix);
  } while (magnitude != 0);
  char* out = string;
  if (negative) *out++ = '-';
  while (count > 0) *out++ = digits[--count];
  *out = '\0';
  return string;
}

int tl_rand() {
  // The state wraps modulo 2^32. From the initial state 1, the first call gives 214013 + 2531011 =
  // 2745024, and 2745024 >> 16 = 41.
  randomState = randomState * 214013u + 2531011u;
  return static_cast<int>((randomState >> 16) & 0x7FFF);
}

// The seed becomes the state itself, so tl_srand(1) restarts the same sequence as a fresh task.
void tl_srand(unsigned seed) { randomState = seed; }
