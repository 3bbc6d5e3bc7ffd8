// Profile (INI) files: reads without a lock (writes replace the file by renaming), writes as a
// locked read-modify-write that renames a complete temporary file over the old one.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "runtime/runtime_config.h"
#include "kernel/dos_path.h"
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

enum class ReadResult { Read, Missing, Failed };

ReadResult readAll(const std::string& path, std::string& bytes) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  bytes.clear();
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ReadResult::Failed;
    if (got == 0) return ReadResult::Read;
    bytes.append(chunk, static_cast<size_t>(got));
  }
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

// Writes the whole text to a temporary file beside `path` and renames it over `path`.
bool replaceFile(const std::string& path, const std::string& bytes) {
  std::string temporary = path + ".XXXXXX";
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file.valid()) return false;
  struct stat old {};
  mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  bool written = ::fchmod(file.get(), mode) == 0 && writeAll(file.get(), bytes) && ::fsync(file.get()) == 0;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Reads, edits and replaces a profile file while holding its lock file exclusively.
template <typename Edit>
bool editProfile(LPCSTR fileName, Edit edit) {
  std::optional<std::string> path = profilePath(fileName);
  if (!path) return false;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), error);
  // A settings file that is a symbolic link stays one: the file it names is replaced.
  if (std::filesystem::is_symlink(*path, error)) {
    std::filesystem::path target = std::filesystem::weakly_canonical(*path, error);
    if (error) return false;
    path = target.string();
  }
  FileDescriptor lock(::open((*path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!lock.valid()) return false;
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  std::string bytes;
  ReadResult read = readAll(*path, bytes);
  if (read == ReadResult::Failed) return false;  // never replace what we could not read
  ProfileText text(read == ReadResult::Read ? bytes : std::string());
  if (!edit(text)) return true;  // nothing to change
  return replaceFile(*path, text.bytes());
}

std::optional<ProfileText> loadProfile(LPCSTR fileName) {
  std::optional<std::string> path = profilePath(fileName);
  if (!path) return std::nullopt;
  std::string bytes;
  if (readAll(*path, bytes) != ReadResult::Read) return std::nullopt;
  return ProfileText(bytes);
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
  std::optional<ProfileText> text = loadProfile(lpszFilename);
  if (!lpszSection) return copyNameList(text ? text->sections() : std::vector<std::string>{}, lpszReturnBuffer, cbReturnBuffer);
  if (!lpszKey) return copyNameList(text ? text->keys(lpszSection) : std::vector<std::string>{}, lpszReturnBuffer, cbReturnBuffer);
  std::optional<std::string> value = text ? text->value(lpszSection, lpszKey) : std::nullopt;
  // A value that does not fit is not cut into another text: the caller gets the default.
  if (value && static_cast<int>(value->size()) < cbReturnBuffer) return copyText(*value, lpszReturnBuffer);
  std::string_view fallback = trimmedDefault(lpszDefault);
  if (static_cast<int>(fallback.size()) >= cbReturnBuffer) fallback = {};
  return copyText(fallback, lpszReturnBuffer);
}

UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszKey, int nDefault, LPCSTR lpszFilename) {
  if (!lpszSection || !lpszKey) return static_cast<UINT>(nDefault);
  std::optional<ProfileText> text = loadProfile(lpszFilename);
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
  // Windows flushes its cache with everything null; nothing is cached here.
  if (!lpszSection) return !lpszKey && !lpszString && profilePath(lpszFilename).has_value();
  if (!ProfileText::validSectionName(lpszSection)) return FALSE;
  if (lpszKey && !ProfileText::validKeyName(lpszKey)) return FALSE;
  if (lpszKey && lpszString && !ProfileText::validValue(lpszString)) return FALSE;
  return editProfile(lpszFilename, [&](ProfileText& text) {
    if (!lpszKey) return text.removeSection(lpszSection);
    if (!lpszString) return text.removeKey(lpszSection, lpszKey);
    text.set(lpszSection, lpszKey, lpszString);
    return true;
  });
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
