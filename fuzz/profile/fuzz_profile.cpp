// Profile files of any bytes: reading never crashes, and a write changes only what it must.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/runtime_config.h"
#include "kernel/profile_text.h"

#include <windows.h>

namespace {

const std::string& windowsDir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-profile-XXXXXX").string();
    std::string made = ::mkdtemp(pattern.data());
    tl::runtime::RuntimeConfig config = tl::runtime::runtimeConfig();
    config.windowsDir = made;
    tl::runtime::setRuntimeConfig(config);
    return made;
  }();
  return dir;
}

std::vector<std::string> lineTexts(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    // A last line without its line break gets one; compare lines without carriage returns.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// True when `after` is `before` with lines only inserted (at most `inserted`), or with one
// line replaced when `replaced`.
bool keptAllButOne(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  if (after.size() == before.size()) {
    size_t differing = 0;
    for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
    return differing <= 1;
  }
  if (after.size() < before.size() || after.size() > before.size() + 3) return false;
  size_t j = 0;
  for (const std::string& line : after) {
    if (j < before.size() && line == before[j]) ++j;
  }
  return j == before.size();
}

// `after` is `before` without one contiguous run of lines.
bool removedOneRun(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  if (after.size() > before.size()) return false;
  size_t prefix = 0;
  while (prefix < after.size() && after[prefix] == before[prefix]) ++prefix;
  size_t removed = before.size() - after.size();
  return std::equal(after.begin() + static_cast<std::ptrdiff_t>(prefix), after.end(),
                    before.begin() + static_cast<std::ptrdiff_t>(prefix + removed));
}

[[noreturn]] void fail(const char* why, const std::string& section, const std::string& key, const std::string& before,
                       const std::string& after) {
  std::fprintf(stderr, "fuzz_profile: %s\nsection [%s] key [%s]\n--- before\n", why, section.c_str(), key.c_str());
  std::fwrite(before.data(), 1, before.size(), stderr);
  std::fprintf(stderr, "\n--- after\n");
  std::fwrite(after.data(), 1, after.size(), stderr);
  std::fprintf(stderr, "\n---\n");
  std::abort();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // The API sees C strings: each name ends at its first zero byte.
  std::string section = input.ConsumeRandomLengthString(24).c_str();
  std::string key = input.ConsumeRandomLengthString(24).c_str();
  std::string value = input.ConsumeRandomLengthString(48).c_str();
  int operation = input.ConsumeIntegralInRange(0, 3);
  std::string original = input.ConsumeRemainingBytesAsString();

  const std::string path = windowsDir() + "/fuzz.ini";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << original;

  char buffer[64];
  GetPrivateProfileString(section.c_str(), key.c_str(), "default", buffer, sizeof buffer, "fuzz.ini");
  GetPrivateProfileString(section.c_str(), nullptr, "", buffer, sizeof buffer, "fuzz.ini");
  GetPrivateProfileString(nullptr, nullptr, "", buffer, 7, "fuzz.ini");
  GetPrivateProfileInt(section.c_str(), key.c_str(), 5, "fuzz.ini");

  BOOL written = FALSE;
  switch (operation) {
    case 0:
    case 1:
      written = WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), "fuzz.ini");
      break;
    case 2:
      written = WritePrivateProfileString(section.c_str(), key.c_str(), nullptr, "fuzz.ini");
      break;
    default:
      written = WritePrivateProfileString(section.c_str(), nullptr, nullptr, "fuzz.ini");
      break;
  }
  // Writes are kept until the flush call; only then is the file on disk the one to check.
  if (written) written = WritePrivateProfileString(nullptr, nullptr, nullptr, "fuzz.ini");
  std::string after = readFile(path);
  if (!written) {
    if (after != original) fail("a refused write changed the file", section, key, original, after);
    return 0;
  }
  std::vector<std::string> before = lineTexts(original), now = lineTexts(after);
  bool kept = operation <= 1 ? keptAllButOne(before, now) : removedOneRun(before, now);
  if (!kept) fail("lines not concerned were lost", section, key, original, after);
  if (operation <= 1) {
    // The value written is the value read back (as far as blanks and quotes allow).
    tl::kernel::ProfileText text(after);
    std::optional<std::string> read = text.value(section, key);
    bool plain = value.empty() || (value.front() != ' ' && value.front() != '\t' && value.front() != '"' &&
                                   value.front() != '\'' && value.back() != ' ' && value.back() != '\t');
    if (!read || (plain && *read != value)) fail("the value does not read back", section, key, original, after);
  }
  return 0;
}
