// DlgDirList and DlgDirSelect over the kernel's drive model, through the public list box API.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "kernel/dos_path.h"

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

enum class EntryKind { File, Directory, System };

struct Entry {
  std::string name;
  EntryKind kind;
  bool hidden;
  bool readOnly;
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
  return included(Entry{"", EntryKind::File, false, true}, fileType) !=
         included(Entry{"", EntryKind::File, false, false}, fileType);
}

// The entries that match the pattern, in one pass over the directory. The entry's type answers
// for directories, devices and (unless their write bit decides) regular files; links and entries
// of unknown type are stat'ed.
std::optional<std::vector<Entry>> readDirectory(const std::string& host, std::string_view pattern, UINT fileType) {
  DIR* dir = ::opendir(host.c_str());
  if (!dir) return std::nullopt;
  bool wantFiles =
      (fileType & DDL_EXCLUSIVE) == 0 || (fileType & (DDL_READONLY | DDL_HIDDEN | DDL_SYSTEM | DDL_ARCHIVE));
  bool wantDirectories = (fileType & DDL_DIRECTORY) != 0;
  bool statFiles = readOnlyMatters(fileType);
  std::vector<Entry> entries;
  int fd = ::dirfd(dir);
  while (const dirent* item = ::readdir(dir)) {
    std::string_view name = item->d_name;
    if (name == "." || !kernel::dosPathCanCarry(name) || !kernel::matchesDosPattern(name, pattern)) continue;
    if (item->d_type == DT_DIR && !wantDirectories) continue;
    if (item->d_type == DT_REG && !wantFiles) continue;
    EntryKind kind = EntryKind::System;
    bool readOnly = false;
    if (item->d_type == DT_DIR) {
      kind = EntryKind::Directory;
    } else if (item->d_type == DT_REG && !statFiles) {
      kind = EntryKind::File;
    } else if (item->d_type == DT_REG || item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(fd, item->d_name, &info, 0) == 0) {
        if (S_ISDIR(info.st_mode)) kind = EntryKind::Directory;
        if (S_ISREG(info.st_mode)) kind = EntryKind::File;
        readOnly = (info.st_mode & S_IWUSR) == 0;
      }
    }
    entries.push_back(Entry{std::string(name), kind, name.front() == '.' && name != "..", readOnly});
  }
  ::closedir(dir);
  return entries;
}


// Lines sorted without regard to case, each folded once; names equal but for case in byte order.
void sortIgnoringCase(std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(lines.size());
  for (std::string& line : lines) keyed.emplace_back(base::foldCaseOf(line), std::move(line));
  std::sort(keyed.begin(), keyed.end());
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = std::move(keyed[i].second);
}

}  // namespace

}  // namespace tl::user

int DlgDirList(HWND hwndDlg, LPSTR lpszPath, int idListBox, int idStaticPath, UINT uFileType) {
  using namespace tl;
  std::string_view path = lpszPath ? lpszPath : "";
  user::DirectoryAndPattern parts = user::splitPath(path);
  std::optional<std::string> host = kernel::resolveDosPath(parts.directory);
  if (!host || !user::isReadableDirectory(*host)) return 0;
  std::optional<std::vector<user::Entry>> entries = user::readDirectory(*host, parts.pattern, uFileType);
  if (!entries) return 0;
  if (!parts.directory.empty() && !kernel::setCurrentDosDirectory(parts.directory)) return 0;

  bool listCut = false;
  if (idListBox != 0) {
    bool atRoot = kernel::currentDosDirectory().size() == 3;
    std::vector<std::string> lines;
    std::vector<std::string> directories;
    for (const user::Entry& entry : *entries) {
      if (entry.name == ".." && atRoot) continue;
      if (!user::included(entry, uFileType)) continue;
      if (entry.kind == user::EntryKind::Directory) {
        directories.push_back("[" + entry.name + "]");
      } else {
        lines.push_back(entry.name);
      }
    }
    user::sortIgnoringCase(lines);
    user::sortIgnoringCase(directories);
    lines.insert(lines.end(), directories.begin(), directories.end());
    if (uFileType & DDL_DRIVES) {
      for (char letter : kernel::driveLetters()) lines.push_back(std::string("[-") + base::foldCase(letter) + "-]");
    }
    SendDlgItemMessage(hwndDlg, idListBox, LB_RESETCONTENT, 0, 0);
    for (const std::string& line : lines) {
      if (SendDlgItemMessage(hwndDlg, idListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())) ==
          LB_ERRSPACE) {
        listCut = true;
        break;
      }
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
