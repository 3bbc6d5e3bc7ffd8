// Drives, current directories and the resolution of DOS paths to host paths.
#include "kernel/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "base/text.h"

namespace tl::kernel {
namespace {

using Components = std::vector<std::string>;

// Keeps one process-wide table of up to 26 drive letters, each mapped to a host root directory and
// holding its own current directory, plus the task's current drive, all guarded by a single mutex.
// Every DOS path goes through walk, which starts at the drive root or the drive's current
// directory, applies `.` and `..`, and matches each existing component against the host directory
// without regard to case. resolveDosPath, fullDosPath and setCurrentDosDirectory turn walk's
// result into a host path, a full DOS form or a new current directory. dosPathForHost goes the
// other way through coveringDrive. Until setDriveTable installs drives, every walk fails.
struct Drive {
  std::string root;
  Components cwd;  // host spelling, below the root
};

// Drives are indexed by letter minus 'A'. setDriveTable and setCurrentDrive keep `current` either
// '\0' or a letter whose drive is present, and currentDosDirectory relies on that.
struct DriveTable {
  std::mutex mutex;
  std::array<std::optional<Drive>, 26> drives;
  char current = '\0';
};

DriveTable& table() {
  static DriveTable instance;
  return instance;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Slashes at the end are stripped, but a lone "/" is kept, so "/data/c/../d/" becomes "/data/d"
// and "/" stays "/".
std::string normalRoot(std::string_view root) {
  std::string normal = std::filesystem::path(root).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// A '/' is added only when the path does not already end in one, so root "/" with {"a","b"} gives
// "/a/b", not "//a/b". The root must be non-empty because back() is read.
std::string hostPathOf(const std::string& root, const Components& components) {
  std::string path = root;
  for (const std::string& component : components) {
    if (path.back() != '/') path += '/';
    path += component;
  }
  return path;
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entry of `directory` that `name` names: itself when it exists, else the first name
// (in byte order) equal to it without regard to case; nullopt when there is none.
std::optional<std::string> findEntry(const std::string& directory, const std::string& name) {
  // lstat counts a symbolic link under the exact name as existing, even when its target is gone.
  std::string exact = directory + (directory.back() == '/' ? "" : "/") + name;
  struct stat info {};
  if (::lstat(exact.c_str(), &info) == 0) return name;
  std::optional<std::string> found;
  if (DIR* dir = ::opendir(directory.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      std::string_view candidate = entry->d_name;
      // Keeping the smallest match in byte order makes the result independent of readdir order:
      // for "SONG.WAV" with both "Song.WAV" and "song.wav" present, "Song.WAV" wins because 'S' <
      // 's'.
      if (base::equalsIgnoreCase(candidate, name) && (!found || candidate < *found)) found = std::string(candidate);
    }
    ::closedir(dir);
  }
  return found;
}

struct ParsedPath {
  char drive;
  Components components;  // host spelling; the last may not exist
};

// Walks a DOS path from the drive's root or current directory. The caller holds the lock.
std::optional<ParsedPath> walk(const DriveTable& state, std::string_view dosPath) {
  // Host calls take C strings, which would end at an embedded NUL and so name a different file.
  if (dosPath.find('\0') != std::string_view::npos) return std::nullopt;
  char letter = state.current;
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    letter = base::upperCase(dosPath[0]);
    dosPath.remove_prefix(2);
  }
  // Without a drive prefix and with no current drive, letter is '\0' and the walk fails here.
  if (letter < 'A' || letter > 'Z' || !state.drives[letter - 'A']) return std::nullopt;
  const Drive& drive = *state.drives[letter - 'A'];
  ParsedPath parsed{letter, {}};
  // A path that does not start with a separator, including "" and "C:foo", continues from that
  // drive's current directory. Otherwise it starts at the root.
  if (dosPath.empty() || !isSeparator(dosPath.front())) parsed.components = drive.cwd;

  Components names;
  size_t start = 0;
  // The `<=` picks up the segment after the last separator. Empty segments from doubled or
  // trailing separators are dropped, so "\a\\b\" yields {"a","b"}.
  while (start <= dosPath.size()) {
    size_t end = start;
    while (end < dosPath.size() && !isSeparator(dosPath[end])) ++end;
    if (end > start) names.emplace_back(dosPath.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    bool last = i + 1 == names.size();
    if (name == ".") continue;
    if (name == "..") {
      // `..` at the root stays at the root, so a path can never climb above its drive's host root.
      if (!parsed.components.empty()) parsed.components.pop_back();
      continue;
    }
    std::string directory = hostPathOf(drive.root, parsed.components);
    // Every component reached so far must be a directory. The root itself is not checked.
    if (!parsed.components.empty() && !isDirectory(directory)) return std::nullopt;
    std::optional<std::string> entry = findEntry(directory, name);
    // Only the last component may be missing. It is then kept as spelled.
    if (!entry && !last) return std::nullopt;
    parsed.components.push_back(entry ? *entry : name);
  }
  return parsed;
}

// Builds the DOS form: 'C' with {"Sounds","a.wav"} gives "C:\Sounds\a.wav", and no components
// gives "C:\".
std::string dosFormOf(char letter, const Components& components) {
  std::string dos{letter, ':'};
  if (components.empty()) return dos + '\\';
  for (const std::string& component : components) dos += '\\' + component;
  return dos;
}

// The drive whose root covers `path` most closely and the components below it.
std::optional<ParsedPath> coveringDrive(const DriveTable& state, const std::string& path) {
  std::optional<ParsedPath> best;
  size_t bestLength = 0;
  for (int i = 0; i < 26; ++i) {
    if (!state.drives[i]) continue;
    const std::string& root = state.drives[i]->root;
    // The root must be followed by '/' in the path, so root "/data/c" covers "/data/c/x" but not
    // "/data/cd".
    bool covers = path == root || root == "/" ||
                  (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
    // Only a strictly longer root replaces the best one, so among equal roots the lowest letter
    // wins.
    if (!covers || (best && root.size() <= bestLength)) continue;
    Components components;
    for (const auto& part : std::filesystem::path(path.substr(root.size()))) {
      std::string name = part.string();
      if (name == "/" || name.empty()) continue;
      // Such a name cannot be spelled in a DOS path, so the whole lookup fails at once, even if
      // another drive would cover the path.
      if (name.find('\\') != std::string::npos) return std::nullopt;
      components.push_back(name);
    }
    best = ParsedPath{static_cast<char>('A' + i), components};
    bestLength = root.size();
  }
  return best;
}

}  // namespace

std::optional<std::string> resolveDosPath(std::string_view dosPath) {
  DriveTable& state = table();
  std::lock_guard lock(state.mutex);
  std::optional<ParsedPath> parsed = walk(state, dosPath);
  if (!parsed) return std::nullopt;
  return hostPathOf(state.drives[parsed->drive - 'A']->root, parsed->components);
}

// Looks at a single host directory without the drive table, so no lock is taken.
std::string hostEntryIgnoringCase(const std::string& directory, std::string_view name) {
  std::string entry(name);
  return hostPathOf(directory, {findEntry(directory, entry).value_or(entry)});
}

std::optional<std::string> fullDosPath(std::string_view dosPath) {
  DriveTable& state = table();
  std::lock_guard lock(state.mutex);
  std::optional<ParsedPath> parsed = walk(state, dosPath);
  if (!parsed) return std::nullopt;
  return dosFormOf(parsed->drive, parsed->components);
}

std::optional<std::string> dosPathForHost(std::string_view hostPath) {
  if (hostPath.empty() || hostPath.find('\0') != std::string_view::npos) return std::nullopt;
  std::error_code error;
  // A relative host path is made absolute against the host process's working directory, not the
  // DOS current directory.
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(hostPath), error);
  if (error) return std::nullopt;
  DriveTable& state = table();
  std::lock_guard lock(state.mutex);
  std::optional<ParsedPath> parsed = coveringDrive(state, normalRoot(absolute.string()));
  if (!parsed) {
    // A drive root reached through a symbolic link covers the link's target too.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    if (error) return std::nullopt;
    parsed = coveringDrive(state, normalRoot(canonical.string()));
  }
  if (!parsed) return std::nullopt;
  return dosFormOf(parsed->drive, parsed->components);
}

// Items are split on ';' and empty items are skipped. "c=/x;;D=/y/" gives {('C',"/x"),('D',"/y")},
// an empty spec gives an empty list, and duplicate letters are all kept.
std::optional<std::vector<DriveMapping>> parseDriveSpec(std::string_view spec) {
  std::vector<DriveMapping> drives;
  while (!spec.empty()) {
    size_t semicolon = spec.find(';');
    std::string_view item = spec.substr(0, semicolon);
    spec = semicolon == std::string_view::npos ? std::string_view{} : spec.substr(semicolon + 1);
    if (item.empty()) continue;
    if (item.size() < 3 || item[1] != '=' || !std::isalpha(static_cast<unsigned char>(item[0])) || item[2] != '/') {
      return std::nullopt;
    }
    drives.push_back(DriveMapping{base::upperCase(item[0]), normalRoot(item.substr(2))});
  }
  return drives;
}

// Entries with a bad letter or an empty root are skipped. For a repeated letter the last mapping
// wins. Every drive's current directory starts empty, which is its root.
void setDriveTable(const std::vector<DriveMapping>& drives) {
  DriveTable& state = table();
  std::lock_guard lock(state.mutex);
  std::array<std::optional<Drive>, 26> fresh;
  for (const DriveMapping& mapping : drives) {
    char letter = base::upperCase(mapping.letter);
    if (letter < 'A' || letter > 'Z' || mapping.root.empty()) continue;
    fresh[letter - 'A'] = Drive{normalRoot(mapping.root), {}};
  }
  state.drives = std::move(fresh);
  // The current drive is kept when it is still mapped. Otherwise it becomes the lowest mapped
  // letter, or '\0' when none is mapped.
  if (state.current == '\0' || !state.drives[state.current - 'A']) {
    auto first = std::find_if(state.drives.begin(), state.drives.end(), [](const auto& d) { return d.has_value(); });
    state.current = first == state.drives.end() ? '\0' : static_cast<char>('A' + (first - state.drives.begin()));
  }
}

std::vector<char> driveLetters() {
  DriveTable& state = table();
  std::lock_guard lock(state.mutex);
  std::vector<char> letters;
  for (int i = 0; i < 26; ++i) {
    if (state.drives[i]) letters.push_back(static_cast<char>('A' + i));
  }
  return letters;
}

std::optional<std::string> driveRoot(char letter) {
  DriveTable& state = table();
  std::lock_guard lock(state.mutex);
  letter = base::upperCase(letter);
  if (letter < 'A' || letter > 'Z' || !state.drives[letter - 'A']) return std::nullopt;
  return state.drives[letter - 'A']->root;
}

char currentDrive() {
  DriveTable& state = table();
  std::lock_guard lock(state.mutex);
  return state.current;
}

bool setCurrentDrive(char letter) {
  DriveTable& state = table();
  std::lock_guard lock(state.mutex);
  letter = base::upperCase(letter);
  if (letter < 'A' || letter > 'Z' || !state.drives[letter - 'A']) return false;
  state.current = letter;
  return true;
}

std::optional<std::string> currentDirectoryOf(char letter) {
  DriveTable& state = table();
  std::lock_guard lock(state.mutex);
  letter = base::upperCase(letter);
  if (letter < 'A' || letter > 'Z' || !state.drives[letter - 'A']) return std::nullopt;
  // substr(2) drops the "C:" and leaves "\Sounds" or "\".
  return dosFormOf(letter, state.drives[letter - 'A']->cwd).substr(2);
}

std::string currentDosDirectory() {
  DriveTable& state = table();
  std::lock_guard lock(state.mutex);
  if (state.current == '\0') return {};
  return dosFormOf(state.current, state.drives[state.current - 'A']->cwd);
}

bool setCurrentDosDirectory(std::string_view dosPath) {
  DriveTable& state = table();
  std::lock_guard lock(state.mutex);
  std::optional<ParsedPath> parsed = walk(state, dosPath);
  if (!parsed) return false;
  Drive& drive = *state.drives[parsed->drive - 'A'];
  std::string host = hostPathOf(drive.root, parsed->components);
  // Both read and search permission are required. All checks come before any state changes, so a
  // failure leaves the drive and its directory untouched.
  if (!isDirectory(host) || ::access(host.c_str(), R_OK | X_OK) != 0) return false;
  drive.cwd = std::move(parsed->components);
  // Changing a directory on another drive also makes that drive current.
  state.current = parsed->drive;
  return true;
}

bool matchesDosPattern(std::string_view name, std::string_view pattern) {
  // "*.*" (and "*.", "*") name every file, with or without an extension.
  if (pattern == "*.*" || pattern == "*") return true;
  // A greedy match that remembers only the last '*'. On a mismatch it goes back there and lets the
  // star take one more name character. Example: "ab.wav" against "*.wav": '.' fails against 'a'
  // and then 'b', then ".wav" matches from n=2.
  size_t n = 0, p = 0, starName = std::string_view::npos, starPattern = std::string_view::npos;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || base::foldCase(pattern[p]) == base::foldCase(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starName = n;
    } else if (starPattern != std::string_view::npos) {
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // "name." matches "name": a final dot stands for an empty extension.
  if (p + 1 == pattern.size() && pattern[p] == '.' && name.find('.') == std::string_view::npos) return true;
  return p == pattern.size();
}

bool dosPathCanCarry(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    // Only the backslash, bytes below 0x20 and DEL are refused. Bytes 0x80 and above pass.
    return c == '\\' || byte < 0x20 || byte == 0x7F;
  });
}

void resetDrives() {
  DriveTable& state = table();
  std::lock_guard lock(state.mutex);
  // Clearing the drives also clears every current directory, which is stored inside each drive.
  state.drives = {};
  state.current = '\0';
}

}  // namespace tl::kernel
