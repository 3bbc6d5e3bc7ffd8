// DlgDirList and DlgDirSelect over the kernel's drive model, through the public list box API.
#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "kernel/dos_path.h"
#include "listbox.h"
#include "user/directory_listing.h"
#include "user_internal.h"

#include <windows.h>

namespace tl::user {
namespace {

// The caller's buffers hold 128 bytes: no selection longer than that is copied.
constexpr size_t kPathBufferSize = 128;

bool hasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool isReadableDirectory(const std::string& host) {
  struct stat info {};
  return ::stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(host.c_str(), R_OK | X_OK) == 0;
}

struct DirectoryAndPattern {
  std::string directory;  // DOS, possibly empty (the current directory)
  std::string pattern;
};

// "c:\sounds\*.wav" -> "c:\sounds\" and "*.wav"; a path naming a directory lists all of it.
DirectoryAndPattern splitPath(std::string_view path) {
  if (path.empty()) return {"", "*.*"};
  if (!hasWildcard(path)) {
    std::optional<std::string> host = kernel::resolveDosPath(path);
    struct stat info {};
    if (host && ::stat(host->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {std::string(path), "*.*"};
  }
  size_t separator = path.find_last_of("\\/:");
  if (separator == std::string_view::npos) return {"", std::string(path)};
  std::string pattern(path.substr(separator + 1));
  return {std::string(path.substr(0, separator + 1)), pattern.empty() ? "*.*" : pattern};
}

enum class EntryKind : unsigned char { File, Directory, System };

struct Entry {
  const char* text = "";  // the name and after its NUL the name case-folded, as long and NUL-terminated
  uint16_t length = 0;
  unsigned char type = DT_UNKNOWN;  // DT_REG, DT_DIR, ... as the directory entry gives it
  EntryKind kind = EntryKind::System;
  bool hidden = false;
  bool readOnly = false;
  bool modePending = false;  // a regular file whose write bit is read only when it is about to be listed

  std::string_view name() const { return {text, length}; }
  // Comparing keys bytewise compares names without regard to case.
  std::string_view key() const { return {text + length + 1, length}; }
};

bool included(const Entry& entry, UINT fileType) {
  bool exclusive = (fileType & DDL_EXCLUSIVE) != 0;
  if (entry.hidden && !(fileType & DDL_HIDDEN)) return false;
  switch (entry.kind) {
    case EntryKind::Directory:
      return (fileType & DDL_DIRECTORY) != 0;
    case EntryKind::System:
      return (fileType & DDL_SYSTEM) != 0;
    case EntryKind::File:
      if (entry.readOnly) return (fileType & DDL_READONLY) != 0;
      return !exclusive || (fileType & (DDL_READWRITE | DDL_ARCHIVE)) != 0;
  }
  return false;
}

// Whether a regular file's owner-write bit changes whether it is listed: only then is it stat'ed.
bool readOnlyMatters(UINT fileType) {
  Entry file;
  file.kind = EntryKind::File;
  Entry readOnlyFile = file;
  readOnlyFile.readOnly = true;
  return included(file, fileType) != included(readOnlyFile, fileType);
}

// Whether a listing can list regular files at all; one that cannot never reads their names.
bool wantsFiles(UINT fileType) {
  return (fileType & DDL_EXCLUSIVE) == 0 || (fileType & (DDL_READONLY | DDL_HIDDEN | DDL_SYSTEM | DDL_ARCHIVE));
}

// Takes the entry's kind and write bit from its inode (following a link); one that is gone is a
// system entry.
void statEntry(int directory, Entry& entry) {
  struct stat info {};
  entry.kind = EntryKind::System;
  entry.readOnly = false;
  entry.modePending = false;
  if (::fstatat(directory, entry.text, &info, 0) != 0) return;
  if (S_ISDIR(info.st_mode)) entry.kind = EntryKind::Directory;
  if (S_ISREG(info.st_mode)) entry.kind = EntryKind::File;
  entry.readOnly = (info.st_mode & S_IWUSR) == 0;
}

// Directory entries, their names and keys kept end to end in blocks that never move (no
// allocation per name, and a name stays where it is while more are added).
class EntryList {
 public:
  void add(std::string_view name, unsigned char type) {
    size_t room = 2 * (name.size() + 1);  // a name is at most NAME_MAX bytes: a block holds many
    if (blocks_.empty() || kBlockSize - used_ < room) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
      used_ = 0;
    }
    char* text = blocks_.back().get() + used_;
    used_ += room;
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    char* key = text + name.size() + 1;
    std::transform(name.begin(), name.end(), key, base::foldCase);
    key[name.size()] = '\0';
    Entry entry;
    entry.text = text;
    entry.length = static_cast<uint16_t>(name.size());
    entry.type = type;
    entry.hidden = name.front() == '.' && name != "..";
    entries_.push_back(entry);
  }
  const std::vector<Entry>& entries() const { return entries_; }
  // The entries to sort and mark, their names staying with this list.
  std::vector<Entry> takeEntries() { return std::move(entries_); }

 private:
  static constexpr size_t kBlockSize = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = 0;
  std::vector<Entry> entries_;
};

// What a directory read keeps: the regular files whose names match the pattern, and every entry of
// another type whatever its name (a listing of the directories that follows may take these).
struct DirectoryRead {
  EntryList files;
  std::shared_ptr<const EntryList> others;
};

// An open directory, and what identifies its contents as read: a change to its entries moves its
// modification and change times.
class OpenDirectory {
 public:
  static std::optional<OpenDirectory> open(const std::string& host) {
    int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    OpenDirectory directory(fd);
    if (::fstat(fd, &directory.info_) != 0) return std::nullopt;
    return directory;
  }
  OpenDirectory(OpenDirectory&& other) noexcept : fd_(std::exchange(other.fd_, -1)), info_(other.info_) {}
  OpenDirectory& operator=(OpenDirectory&&) = delete;
  ~OpenDirectory() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  const struct stat& info() const { return info_; }

  // One pass over the entries that a DOS path can name; nullopt when the directory cannot be read.
  std::optional<DirectoryRead> read(std::string_view pattern, bool files) const {
    int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return std::nullopt;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(copy), ::closedir);
    if (!dir) {
      ::close(copy);
      return std::nullopt;
    }
    DirectoryRead read;
    auto others = std::make_shared<EntryList>();
    while (const dirent* item = ::readdir(dir.get())) {
      std::string_view name = item->d_name;
      if (name == "." || !kernel::dosPathCanCarry(name)) continue;
      if (item->d_type != DT_REG)
        others->add(name, item->d_type);
      else if (files && kernel::matchesDosPattern(name, pattern))
        read.files.add(name, DT_REG);
    }
    read.others = std::move(others);
    return read;
  }

 private:
  explicit OpenDirectory(int fd) : fd_(fd) {}
  int fd_;
  struct stat info_ {};
};

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The entries other than regular files from the last read, for the listing that comes next: the
// program lists a folder's files and then its directories, and one read serves both. It is taken
// only while the folder's times show no change since, and kept only from a folder that had settled.
class DirectoryMemo {
 public:
  void keep(const std::string& host, const struct stat& info, std::shared_ptr<const EntryList> others,
            const timespec& readStart) {
    memo_.reset();
    if (nanosecondsOf(readStart) - std::max(nanosecondsOf(info.st_mtim), nanosecondsOf(info.st_ctim)) <=
        std::chrono::nanoseconds(settle_).count())
      return;
    memo_ = Memo{host, info.st_dev, info.st_ino, info.st_mtim, info.st_ctim, std::move(others)};
  }
  // The kept entries when they are those of this directory as it is; whichever, nothing is kept after.
  std::shared_ptr<const EntryList> take(const std::string& host, const struct stat& info) {
    std::optional<Memo> memo = std::exchange(memo_, std::nullopt);
    if (!memo || memo->host != host || memo->device != info.st_dev || memo->inode != info.st_ino ||
        !sameTime(memo->modified, info.st_mtim) || !sameTime(memo->changed, info.st_ctim))
      return nullptr;
    return std::move(memo->others);
  }
  void setSettleTime(std::chrono::milliseconds settle) { settle_ = settle; }
  void reset() {
    memo_.reset();
    settle_ = kDefaultFolderSettleTime;
  }

 private:
  static int64_t nanosecondsOf(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }
  struct Memo {
    std::string host;
    dev_t device;
    ino_t inode;
    timespec modified;
    timespec changed;
    std::shared_ptr<const EntryList> others;
  };
  std::optional<Memo> memo_;
  std::chrono::milliseconds settle_ = kDefaultFolderSettleTime;
};

DirectoryMemo& directoryMemo() {
  static DirectoryMemo memo;
  return memo;
}

// The entries other than regular files, from the memo of the last read or from a fresh read; with
// them, when the listing can list them, the regular files that match the pattern.
std::optional<DirectoryRead> entriesOf(const std::string& host, const OpenDirectory& directory,
                                       std::string_view pattern, UINT fileType) {
  bool files = wantsFiles(fileType);
  std::shared_ptr<const EntryList> kept = directoryMemo().take(host, directory.info());
  if (kept && !files) return DirectoryRead{{}, std::move(kept)};
  timespec readStart{};
  ::clock_gettime(CLOCK_REALTIME, &readStart);
  std::optional<DirectoryRead> read = directory.read(pattern, files);
  if (read) directoryMemo().keep(host, directory.info(), read->others, readStart);
  return read;
}

// The entries that match the pattern, sorted into the file list's and the directory list's. The
// entry's type answers for directories and devices; links and entries of unknown type are stat'ed;
// a regular file's write bit is left to be read when it is about to be listed, when it matters.
struct Sorted {
  std::vector<Entry> files;
  std::vector<Entry> directories;
};

Sorted classify(DirectoryRead& read, int directory, std::string_view pattern, UINT fileType, bool atRoot) {
  Sorted sorted;
  bool statFiles = readOnlyMatters(fileType);
  sorted.files = read.files.takeEntries();
  std::erase_if(sorted.files, [&](Entry& file) {
    file.kind = EntryKind::File;
    file.modePending = statFiles;
    return !statFiles && !included(file, fileType);
  });
  for (Entry entry : read.others->entries()) {
    if ((entry.name() == ".." && atRoot) || !kernel::matchesDosPattern(entry.name(), pattern)) continue;
    if (entry.type == DT_DIR)
      entry.kind = EntryKind::Directory;
    else if (entry.type == DT_LNK || entry.type == DT_UNKNOWN)
      statEntry(directory, entry);
    if (!included(entry, fileType)) continue;
    (entry.kind == EntryKind::Directory ? sorted.directories : sorted.files).push_back(entry);
  }
  return sorted;
}

// Name order without regard to case; names equal but for case in byte order.
bool before(const Entry& a, const Entry& b) {
  int order = a.key().compare(b.key());
  return order != 0 ? order < 0 : a.name() < b.name();
}

// Puts the next `count` entries from `from` in order, the smallest of those not yet placed, and
// leaves the rest unsorted: a list box holds only so many. Where the sorted run ends.
size_t sortRun(std::vector<Entry>& entries, size_t from, size_t count) {
  auto first = entries.begin() + static_cast<std::ptrdiff_t>(from);
  auto last = entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), from + count));
  std::nth_element(first, last, entries.end(), before);
  std::sort(first, last, before);
  return static_cast<size_t>(last - entries.begin());
}

}  // namespace

void forgetDirectoryRead() { directoryMemo().reset(); }

void setFolderSettleTime(std::chrono::milliseconds settle) { directoryMemo().setSettleTime(settle); }

}  // namespace tl::user

int DlgDirList(HWND hwndDlg, LPSTR lpszPath, int idListBox, int idStaticPath, UINT uFileType) {
  using namespace tl;
  std::string_view path = lpszPath ? lpszPath : "";
  user::DirectoryAndPattern parts = user::splitPath(path);
  std::optional<std::string> host = kernel::resolveDosPath(parts.directory);
  if (!host || !user::isReadableDirectory(*host)) return 0;
  std::optional<user::OpenDirectory> directory = user::OpenDirectory::open(*host);
  if (!directory) return 0;
  std::optional<user::DirectoryRead> read = user::entriesOf(*host, *directory, parts.pattern, uFileType);
  if (!read) return 0;
  if (!parts.directory.empty() && !kernel::setCurrentDosDirectory(parts.directory)) return 0;

  bool listCut = false;
  if (idListBox != 0) {
    bool atRoot = kernel::currentDosDirectory().size() == 3;
    user::Sorted sorted = user::classify(*read, directory->fd(), parts.pattern, uFileType, atRoot);
    std::sort(sorted.directories.begin(), sorted.directories.end(), user::before);
    HWND listBox = GetDlgItem(hwndDlg, idListBox);
    SendMessage(listBox, LB_RESETCONTENT, 0, 0);
    auto add = [&](const char* line) {
      listCut = SendMessage(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line)) == LB_ERRSPACE;
      return !listCut;
    };
    // Files first, in name order: once the list is full the files after them need no stat.
    bool room = true;
    for (size_t i = 0, sortedEnd = 0; room && i < sorted.files.size(); ++i) {
      // A run of one more than the list holds: the one past a full list is the one refused.
      if (i == sortedEnd) sortedEnd = user::sortRun(sorted.files, i, user::kListBoxCapacity + 1);
      user::Entry& file = sorted.files[i];
      if (file.modePending) user::statEntry(directory->fd(), file);
      if (user::included(file, uFileType) && !(room = add(file.text))) break;
    }
    for (size_t i = 0; room && i < sorted.directories.size(); ++i)
      room = add(("[" + std::string(sorted.directories[i].name()) + "]").c_str());
    if (uFileType & DDL_DRIVES) {
      for (char letter : kernel::driveLetters())
        if (room) room = add((std::string("[-") + base::foldCase(letter) + "-]").c_str());
    }
  }
  if (idStaticPath != 0) SetDlgItemText(hwndDlg, idStaticPath, kernel::currentDosDirectory().c_str());
  // Windows hands back the pattern alone; it never needs more room than the path had.
  if (lpszPath && parts.pattern.size() <= path.size() && parts.pattern != path) {
    std::memmove(lpszPath, parts.pattern.c_str(), parts.pattern.size() + 1);
  }
  return listCut ? LB_ERRSPACE : 1;
}

BOOL DlgDirSelect(HWND hwndDlg, LPSTR lpszPath, int idListBox) {
  using namespace tl;
  if (!lpszPath) return FALSE;
  LRESULT index = SendDlgItemMessage(hwndDlg, idListBox, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR) return FALSE;
  LRESULT length = SendDlgItemMessage(hwndDlg, idListBox, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return FALSE;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendDlgItemMessage(hwndDlg, idListBox, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::strlen(text.c_str()));

  std::string selection = text;
  BOOL isDirectoryOrDrive = FALSE;
  if (text.size() == 5 && text.compare(0, 2, "[-") == 0 && text.compare(3, 2, "-]") == 0) {
    selection = std::string(1, text[2]) + ":";
    isDirectoryOrDrive = TRUE;
  } else if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    selection = text.substr(1, text.size() - 2) + "\\";
    isDirectoryOrDrive = TRUE;
  }
  if (selection.size() >= user::kPathBufferSize) {
    lpszPath[0] = '\0';
    return FALSE;
  }
  std::memcpy(lpszPath, selection.c_str(), selection.size() + 1);
  return isDirectoryOrDrive;
}
