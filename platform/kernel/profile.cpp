// Profile (INI) files: reads without a lock (writes replace the file by renaming) from a parsed
// copy kept while the file is unchanged. Writes are kept in memory until the file is flushed, then
// land as one read-modify-write under the lock of the file's directory that renames a complete
// temporary file over the old one, so the keys a program sets together reach the file together.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "runtime/runtime_config.h"
#include "kernel/dos_path.h"
#include "kernel/profile_writes.h"
#include "profile_cache.h"
#include "profile_text.h"

#include <windows.h>

namespace {

using tl::kernel::ProfileText;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The host path of a profile file: a bare name lives in the Windows directory.
std::optional<std::string> profilePath(LPCSTR fileName) {
  if (!fileName || !*fileName) return std::nullopt;
  std::string_view name = fileName;
  if (name.find_first_of("\\/:") != std::string_view::npos) return tl::kernel::resolveDosPath(name);
  const std::string& directory = tl::runtime::runtimeConfig().windowsDir;
  if (directory.empty()) return std::nullopt;
  return tl::kernel::hostEntryIgnoringCase(directory, name);
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// The name a finished temporary holds for the moment before it is renamed over the file; a
// writer killed in that moment leaves it, and the next writer of the file or the next start removes it.
constexpr std::string_view kTemporaryMark = ".tonlark-new-";

std::string temporaryPrefix(const std::string& fileName) { return "." + fileName + std::string(kTemporaryMark); }

// Whether `name` is a temporary of `fileName` (of any file when `fileName` is empty).
bool isTemporaryName(std::string_view name, const std::string& fileName) {
  if (!fileName.empty()) {
    const std::string prefix = temporaryPrefix(fileName);
    return name.starts_with(prefix) && name.size() == prefix.size() + 6;
  }
  constexpr size_t kSuffix = kTemporaryMark.size() + 6;
  return name.size() > kSuffix + 1 && name.front() == '.' &&
         name.substr(name.size() - kSuffix, kTemporaryMark.size()) == kTemporaryMark;
}

// Removes temporaries that writers of this file (of any file when `fileName` is empty) left.
// Only called under the directory's lock, when no writer can be between its temporary and its rename.
void removeStaleTemporaries(int directory, const std::string& fileName) {
  int scan = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scan < 0) return;
  DIR* listing = ::fdopendir(scan);
  if (!listing) {
    ::close(scan);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (!isTemporaryName(entry->d_name, fileName)) continue;
    struct stat status {};
    if (::fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
      ::unlinkat(directory, entry->d_name, 0);
  }
  ::closedir(listing);
}

// A temporary file in `directory` for the new text: unnamed while it is written (O_TMPFILE),
// so a writer killed meanwhile leaves nothing; a named one where the file system has no such files.
struct Temporary {
  FileDescriptor file;
  std::string name;  // empty while unnamed
};

Temporary createTemporary(int directory, const std::string& fileName) {
  int unnamed = ::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed >= 0) return {FileDescriptor(unnamed), ""};
  std::string name = temporaryPrefix(fileName) + "XXXXXX";
  // mkostemp wants a path; the directory's descriptor path names the same directory.
  std::string path = "/proc/self/fd/" + std::to_string(directory) + "/" + name;
  int named = ::mkostemp(path.data(), O_CLOEXEC);
  return {FileDescriptor(named), named >= 0 ? path.substr(path.size() - name.size()) : ""};
}

// Gives an unnamed temporary a name in `directory`.
bool nameTemporary(Temporary& temporary, int directory, const std::string& fileName) {
  if (!temporary.name.empty()) return true;
  const std::string source = "/proc/self/fd/" + std::to_string(temporary.file.get());
  constexpr std::string_view kNameLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device randomness;
  std::uniform_int_distribution<size_t> letters;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = temporaryPrefix(fileName) + "XXXXXX";
    for (size_t i = name.size() - 6; i < name.size(); ++i)
      name[i] = kNameLetters[letters(randomness) % kNameLetters.size()];
    if (::linkat(AT_FDCWD, source.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary.name = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Writes the whole text to a temporary file in `directory` and renames it over `fileName`.
bool replaceFile(int directory, const std::string& fileName, const std::string& bytes) {
  Temporary temporary = createTemporary(directory, fileName);
  if (!temporary.file.valid()) return false;
  struct stat old {};
  mode_t mode = ::fstatat(directory, fileName.c_str(), &old, 0) == 0 ? (old.st_mode & 07777) : 0644;
  bool replaced = ::fchmod(temporary.file.get(), mode) == 0 && writeAll(temporary.file.get(), bytes) &&
                  ::fsync(temporary.file.get()) == 0 && nameTemporary(temporary, directory, fileName) &&
                  ::renameat(directory, temporary.name.c_str(), directory, fileName.c_str()) == 0;
  if (!replaced) {
    if (!temporary.name.empty()) ::unlinkat(directory, temporary.name.c_str(), 0);
    return false;
  }
  ::fsync(directory);
  return true;
}

// One change WritePrivateProfileString asked for: a key set or removed, or a section removed.
struct ProfileEdit {
  std::string section;
  std::optional<std::string> key;    // none: the whole section goes
  std::optional<std::string> value;  // none: the key goes

  // False when the text stays as it was.
  bool apply(ProfileText& text) const {
    if (!key) return text.removeSection(section);
    if (!value) return text.removeKey(section, *key);
    text.set(section, *key, *value);
    return true;
  }
};

// The changes kept for each profile file (by host path), in the order they were asked for.
class KeptWrites {
 public:
  // The path the changes of `path` are kept under: a file not yet on disk is the same file as a
  // kept one whose name differs only in case, as it will be once it is written.
  std::string keyFor(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (edits_.contains(path)) return path;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) return path;
    for (const auto& [kept, edits] : edits_)
      if (tl::base::compareIgnoreCase(kept, path) == 0) return kept;
    return path;
  }
  bool holds(const std::string& path) {
    std::lock_guard lock(mutex_);
    return edits_.contains(path);
  }
  void add(const std::string& path, ProfileEdit edit) {
    std::lock_guard lock(mutex_);
    edits_[path].push_back(std::move(edit));
  }
  std::vector<ProfileEdit> take(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto found = edits_.find(path);
    if (found == edits_.end()) return {};
    std::vector<ProfileEdit> edits = std::move(found->second);
    edits_.erase(found);
    return edits;
  }
  std::map<std::string, std::vector<ProfileEdit>> takeAll() {
    std::lock_guard lock(mutex_);
    return std::exchange(edits_, {});
  }
  void clear() {
    std::lock_guard lock(mutex_);
    edits_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<ProfileEdit>> edits_;
};

KeptWrites& keptWrites() {
  static KeptWrites instance;
  return instance;
}

// Holds the exclusive lock of a directory (a lock on the directory leaves no lock file behind,
// and the files in it are replaced by each write).
class DirectoryLock {
 public:
  DirectoryLock(const std::string& path, bool wait)
      : directory_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!directory_.valid()) return;
    const int operation = wait ? LOCK_EX : LOCK_EX | LOCK_NB;
    int result = ::flock(directory_.get(), operation);
    while (result != 0 && errno == EINTR) result = ::flock(directory_.get(), operation);
    locked_ = result == 0;
  }
  bool locked() const { return locked_; }
  int directory() const { return directory_.get(); }

 private:
  FileDescriptor directory_;
  bool locked_ = false;
};

// Reads, edits and replaces a profile file while holding its directory's lock.
bool writeProfile(std::string path, const std::vector<ProfileEdit>& edits) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  // A settings file that is a symbolic link stays one: the file it names is replaced.
  if (std::filesystem::is_symlink(path, error)) {
    std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    if (error) return false;
    path = target.string();
  }
  const std::filesystem::path host(path);
  const std::string name = host.filename().string();
  DirectoryLock lock(host.parent_path().string(), true);
  if (!lock.locked()) return false;
  removeStaleTemporaries(lock.directory(), name);
  tl::kernel::LoadedProfile loaded = tl::kernel::loadProfileFile(path);
  if (loaded.result == tl::kernel::ProfileRead::Failed) return false;  // never replace what we could not read
  ProfileText text = loaded.text ? *loaded.text : ProfileText("");
  bool changed = false;
  for (const ProfileEdit& edit : edits) changed = edit.apply(text) || changed;
  if (!changed) return true;
  return replaceFile(lock.directory(), name, text.bytes());
}

// Writes the changes kept for one file.
bool flushProfile(const std::string& path) {
  const std::string kept = keptWrites().keyFor(path);
  std::vector<ProfileEdit> edits = keptWrites().take(kept);
  return edits.empty() || writeProfile(kept, edits);
}

std::shared_ptr<const ProfileText> loadProfile(LPCSTR fileName) {
  std::optional<std::string> path = profilePath(fileName);
  if (!path) return nullptr;
  flushProfile(*path);  // a read sees what this program wrote
  return tl::kernel::loadProfileFile(*path).text;
}

// Names separated by zeros, ending with two zeros, cut to fit as Windows does.
int copyNameList(const std::vector<std::string>& names, LPSTR buffer, int size) {
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  const size_t limit = static_cast<size_t>(size) - 1;  // the room before the final zero
  size_t used = 0;
  for (const std::string& name : names) {
    if (used + name.size() + 1 > limit) {
      size_t room = limit > used + 1 ? limit - 1 - used : 0;
      std::memcpy(buffer + used, name.data(), std::min(room, name.size()));
      buffer[size - 2] = '\0';
      buffer[size - 1] = '\0';
      return size - 2;
    }
    std::memcpy(buffer + used, name.data(), name.size());
    used += name.size();
    buffer[used++] = '\0';
  }
  buffer[used] = '\0';
  return static_cast<int>(used);
}

int copyText(std::string_view text, LPSTR buffer) {
  if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<int>(text.size());
}

std::string_view trimmedDefault(LPCSTR lpszDefault) {
  std::string_view text = lpszDefault ? lpszDefault : "";
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

int GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                            int cbReturnBuffer, LPCSTR lpszFilename) {
  if (!lpszReturnBuffer || cbReturnBuffer <= 0) return 0;
  std::shared_ptr<const ProfileText> text = loadProfile(lpszFilename);
  if (!lpszSection)
    return copyNameList(text ? text->sections() : std::vector<std::string>{}, lpszReturnBuffer, cbReturnBuffer);
  if (!lpszKey)
    return copyNameList(text ? text->keys(lpszSection) : std::vector<std::string>{}, lpszReturnBuffer, cbReturnBuffer);
  std::optional<std::string> value = text ? text->value(lpszSection, lpszKey) : std::nullopt;
  // A value that does not fit is not cut into another text: the caller gets the default.
  if (value && static_cast<int>(value->size()) < cbReturnBuffer) return copyText(*value, lpszReturnBuffer);
  std::string_view fallback = trimmedDefault(lpszDefault);
  if (static_cast<int>(fallback.size()) >= cbReturnBuffer) fallback = {};
  return copyText(fallback, lpszReturnBuffer);
}

UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszKey, int nDefault, LPCSTR lpszFilename) {
  if (!lpszSection || !lpszKey) return static_cast<UINT>(nDefault);
  std::shared_ptr<const ProfileText> text = loadProfile(lpszFilename);
  std::optional<std::string> value = text ? text->value(lpszSection, lpszKey) : std::nullopt;
  if (!value) return static_cast<UINT>(nDefault);
  UINT number = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') break;
    number = number * 10 + static_cast<UINT>(c - '0');
  }
  return number;
}

BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszString, LPCSTR lpszFilename) {
  // Everything null but the file name writes the file's kept changes, as Windows flushes its cache.
  if (!lpszSection) {
    if (lpszKey || lpszString) return FALSE;
    std::optional<std::string> path = profilePath(lpszFilename);
    return path && flushProfile(*path);
  }
  if (!ProfileText::validSectionName(lpszSection)) return FALSE;
  if (lpszKey && !ProfileText::validKeyName(lpszKey)) return FALSE;
  if (lpszKey && lpszString && !ProfileText::validValue(lpszString)) return FALSE;
  std::optional<std::string> path = profilePath(lpszFilename);
  if (!path) return FALSE;
  const std::string kept = keptWrites().keyFor(*path);
  // A file that cannot be read is refused at once, as it will never be replaced.
  if (!keptWrites().holds(kept) && tl::kernel::loadProfileFile(kept).result == tl::kernel::ProfileRead::Failed)
    return FALSE;
  ProfileEdit edit{lpszSection, std::nullopt, std::nullopt};
  if (lpszKey) edit.key = lpszKey;
  if (lpszKey && lpszString) edit.value = lpszString;
  keptWrites().add(kept, std::move(edit));
  return TRUE;
}

int GetProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                     int cbReturnBuffer) {
  return GetPrivateProfileString(lpszSection, lpszKey, lpszDefault, lpszReturnBuffer, cbReturnBuffer, "win.ini");
}

UINT GetWindowsDirectory(LPSTR lpszBuffer, UINT cbBuffer) {
  const std::string& host = tl::runtime::runtimeConfig().windowsDir;
  std::string text = tl::kernel::dosPathForHost(host).value_or(host);
  if (!lpszBuffer || text.size() >= cbBuffer) return static_cast<UINT>(text.size() + 1);
  std::memcpy(lpszBuffer, text.c_str(), text.size() + 1);
  return static_cast<UINT>(text.size());
}

namespace tl::kernel {

bool flushProfileWrites() {
  bool ok = true;
  for (const auto& [path, edits] : keptWrites().takeAll()) ok = writeProfile(path, edits) && ok;
  return ok;
}

void discardProfileWrites() { keptWrites().clear(); }

void removeStaleProfileTemporaries(const std::string& directory) {
  DirectoryLock lock(directory, false);
  if (lock.locked()) removeStaleTemporaries(lock.directory(), "");
}

}  // namespace tl::kernel
