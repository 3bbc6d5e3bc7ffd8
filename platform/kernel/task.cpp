// Setting up the task: drive table, current directory, environment table, module file name.
#include "kernel/task.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/text.h"
#include "runtime/runtime_config.h"
#include "kernel/dos_path.h"
#include "kernel/library.h"
#include "kernel/profile_writes.h"
#include "memory.h"
#include "profile_cache.h"
#include "profile_text.h"

#include <crt.h>

extern char** environ;

namespace tl::kernel {
namespace {

// Owns copies of the environment strings plus a null-terminated array of pointers into them, the
// form of a C environ table; rebuild must follow every change to entries_, because the pointers
// point into those strings.
class EnvironmentTable {
 public:
  void copyFrom(char** source) {
    entries_.clear();
    // A null source gives an empty table.
    for (char** entry = source; entry && *entry; ++entry) entries_.emplace_back(*entry);
    rebuild();
  }
  void clear() {
    entries_.clear();
    rebuild();
  }
  // Valid until the next copyFrom or clear; before either, pointers_ holds only the terminating
  // null, so the table is empty.
  char** table() { return pointers_.data(); }

 private:
  void rebuild() {
    pointers_.clear();
    for (std::string& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  std::vector<std::string> entries_;
  std::vector<char*> pointers_{nullptr};
};

struct Task {
  EnvironmentTable environment;
  std::string moduleFileName;
};

Task& task() {
  static Task instance;
  return instance;
}

// The host's root is always on a drive, so that the program's own folder and every file the
// command line names can be reached: Z: when no drive maps "/", else the last free letter.
std::vector<DriveMapping> withRootDrive(std::vector<DriveMapping> drives) {
  auto used = [&drives](char letter) {
    return std::any_of(drives.begin(), drives.end(), [letter](const DriveMapping& d) { return d.letter == letter; });
  };
  // A drive that already maps "/" is enough. Otherwise, e.g. with C and Z taken, Y gets "/"; with
  // all 26 letters taken nothing is added.
  if (std::any_of(drives.begin(), drives.end(), [](const DriveMapping& d) { return d.root == "/"; })) return drives;
  for (char letter = 'Z'; letter >= 'A'; --letter) {
    if (!used(letter)) {
      drives.push_back(DriveMapping{letter, "/"});
      break;
    }
  }
  return drives;
}

// A config.drives value that parses wins. Otherwise C maps to HOME ("/" when HOME is unset or not
// absolute) and Z maps to "/", and the [drives] section of win.ini then adds, replaces or removes
// letters.
std::vector<DriveMapping> configuredDrives(const runtime::RuntimeConfig& config) {
  if (!config.drives.empty()) {
    if (auto drives = parseDriveSpec(config.drives)) return *drives;
    std::fprintf(stderr, "tonlark: TONLARK_DRIVES \"%s\" is not of the form C=/dir;D=/dir; using the defaults\n",
                 config.drives.c_str());
  }
  std::map<char, std::string> roots;
  const char* home = std::getenv("HOME");
  roots['C'] = home && *home == '/' ? home : "/";
  roots['Z'] = "/";
  std::shared_ptr<const ProfileText> loaded = loadProfileFile(hostEntryIgnoringCase(config.windowsDir, "win.ini")).text;
  const ProfileText empty("");
  const ProfileText& winIni = loaded ? *loaded : empty;
  for (const std::string& key : winIni.keys("drives")) {
    std::string root = winIni.value("drives", key).value_or("");
    // Keys may be "D:" or "D". An empty value removes the letter, an absolute host path sets it,
    // and any other value is ignored; e.g. d:=/mnt/data maps D to /mnt/data.
    std::string letter = key.size() == 2 && key[1] == ':' ? key.substr(0, 1) : key;
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) continue;
    char upperLetter = base::upperCase(letter[0]);
    if (root.empty()) {
      roots.erase(upperLetter);
    } else if (root.front() == '/') {
      roots[upperLetter] = root;
    }
  }
  std::vector<DriveMapping> drives;
  // The map keeps the letters in alphabetical order.
  for (const auto& [letter, root] : roots) drives.push_back(DriveMapping{letter, root});
  return drives;
}

}  // namespace

void initTask(const runtime::RuntimeConfig& config, const std::string& executablePath) {
  // Resetting first lets initTask run again without stale drives, profiles or environment.
  resetTask();
  // Before any profile is read: a writer killed while renaming may have left its new file.
  if (!config.windowsDir.empty()) removeStaleProfileTemporaries(config.windowsDir);
  setDriveTable(withRootDrive(configuredDrives(config)));
  std::error_code error;
  std::string hostCwd = std::filesystem::current_path(error).string();
  std::optional<std::string> dosCwd = error ? std::nullopt : dosPathForHost(hostCwd);
  // When the host directory has no DOS path or cannot be made current, the first letter
  // driveLetters gives becomes the current drive.
  if (!dosCwd || !setCurrentDosDirectory(*dosCwd)) {
    std::vector<char> letters = driveLetters();
    if (!letters.empty()) setCurrentDrive(letters.front());
  }
  task().environment.copyFrom(environ);
  if (!executablePath.empty()) {
    std::filesystem::path absolute = std::filesystem::absolute(executablePath, error);
    // The absolute, normalised host path, turned into a DOS path when dosPathForHost gives one;
    // otherwise the host path stays as it is.
    std::string host = error ? executablePath : absolute.lexically_normal().string();
    task().moduleFileName = dosPathForHost(host).value_or(host);
  }
}

void resetTask() {
  resetDrives();
  resetProfileCache();
  discardProfileWrites();
  task().environment.clear();
  task().moduleFileName.clear();
  resetLibraries();
  resetMemory();
}

const std::string& moduleFileName() { return task().moduleFileName; }

}  // namespace tl::kernel

// Points into the task's table, so the next initTask or resetTask invalidates it.
char** tl_environ_table() { return tl::kernel::task().environment.table(); }
