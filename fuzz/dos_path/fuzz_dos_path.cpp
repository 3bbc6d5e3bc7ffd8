// DOS path mapping on arbitrary paths over a small tree of host names in mixed case (one with a
// backslash, one that is not UTF-8), with a drive nested inside another. Each input line is one
// step, its first byte choosing what: resolve a path, change directory, change drive, match a
// pattern. A resolved path never leaves its drive; a full DOS path is its own full form and
// resolves where the path it came from does; the DOS form of a resolved host path resolves back
// to it; the current directory is a full DOS path.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "base/text.h"
#include "kernel/dos_path.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* why, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz_dos_path: %s: %.*s\n", why, int(detail.size()), detail.data());
  std::abort();
}

class Tree {
 public:
  Tree() : root_(fs::path(fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path()) /
                 ("tonlark-fuzz-dos-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    for (const char* dir : {"c/Sounds/Deep/Er", "c/MiXeD Case", "c/sounds2", "c/a.b"}) fs::create_directories(root_ / dir);
    for (const char* file : {"c/Sounds/Tune.WAV", "c/Sounds/tune.wav", "c/Sounds/Deep/x", "c/MiXeD Case/Song.mid",
                             "c/back\\slash.wav", "c/\xff\xfe.voc", "c/UTF-\xc3\xa9.wav", "c/noext"})
      std::ofstream(root_ / file) << "x";
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::vector<tl::kernel::DriveMapping> drives() const {
    return {{'C', (root_ / "c").string()}, {'D', (root_ / "c/Sounds").string()}};
  }

 private:
  fs::path root_;
};

bool insideADrive(const std::string& hostPath) {
  const std::string normal = fs::path(hostPath).lexically_normal().string();
  for (char letter : tl::kernel::driveLetters()) {
    const std::string root = *tl::kernel::driveRoot(letter);
    if (normal == root || normal.rfind(root + "/", 0) == 0) return true;
  }
  return false;
}

void checkPath(std::string_view dosPath) {
  const auto host = tl::kernel::resolveDosPath(dosPath);
  const auto full = tl::kernel::fullDosPath(dosPath);
  if (host.has_value() != full.has_value()) fail("a path resolves but has no full form, or the reverse", dosPath);
  if (!host) return;
  if (!insideADrive(*host)) fail("a path resolves outside every drive", *host);
  if (full->size() < 3 || (*full)[1] != ':' || (*full)[2] != '\\') fail("a full path lacks its drive", *full);
  if (tl::kernel::fullDosPath(*full) != full) fail("a full path is not its own full form", *full);
  if (tl::kernel::resolveDosPath(*full) != host) fail("a full path resolves elsewhere", *full);
  if (const auto back = tl::kernel::dosPathForHost(*host); back && tl::kernel::resolveDosPath(*back) != host)
    fail("the DOS form of a host path resolves elsewhere", *back);
}

void checkPattern(std::string_view line) {
  const size_t tab = line.find('\t');
  const std::string_view name = line.substr(0, tab);
  const std::string_view pattern = tab == std::string_view::npos ? std::string_view{} : line.substr(tab + 1);
  tl::kernel::matchesDosPattern(name, pattern);
  if (!tl::kernel::matchesDosPattern(name, "*.*")) fail("a name does not match *.*", name);
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x80; });
  if (ascii && !name.empty() && name.find_first_of("*?") == std::string_view::npos && name.back() != '.' &&
      !tl::kernel::matchesDosPattern(name, tl::base::upperCaseOf(name)))
    fail("a name does not match itself in capitals", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Tree& tree = *new Tree();
  tl::kernel::setDriveTable(tree.drives());
  tl::kernel::setCurrentDrive('C');
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
    if (line.empty()) continue;
    const uint8_t step = uint8_t(line[0]) % 4;
    line.remove_prefix(1);
    if (step == 0) {
      checkPath(line);
    } else if (step == 1) {
      if (tl::kernel::setCurrentDosDirectory(line)) {
        const std::string current = tl::kernel::currentDosDirectory();
        if (tl::kernel::fullDosPath(current) != current) fail("the current directory is not a full path", current);
      }
    } else if (step == 2) {
      tl::kernel::setCurrentDrive(line.empty() ? '\0' : line[0]);
    } else {
      checkPattern(line);
    }
  }
  return 0;
}
