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
  bool modePending = false;  // a regular file whose write bit is read only when it is about to be listed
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

// Takes the entry's kind and write bit from its inode (following a link); one that is gone is a
// system entry.
void statEntry(const std::string& hostDirectory, Entry& entry) {
  struct stat info {};
  entry.kind = EntryKind::System;
  entry.readOnly = false;
  entry.modePending = false;
  if (::stat((hostDirectory + "/" + entry.name).c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) entry.kind = EntryKind::Directory;
  if (S_ISREG(info.st_mode)) entry.kind = EntryKind::File;
  entry.readOnly = (info.st_mode & S_IWUSR) == 0;
}

// The entries that match the pattern, in one pass over the directory. The entry's type answers
// for directories and devices; links and entries of unknown type are stat'ed; a regular file is
// stat'ed later, and only when its write bit decides whether it is listed.
std::optional<std::vector<Entry>> readDirectory(const std::string& host, std::string_view pattern, UINT fileType) {
  DIR* dir = ::opendir(host.c_str());
  if (!dir) return std::nullopt;
  bool wantFiles =
      (fileType & DDL_EXCLUSIVE) == 0 || (fileType & (DDL_READONLY | DDL_HIDDEN | DDL_SYSTEM | DDL_ARCHIVE));
  bool wantDirectories = (fileType & DDL_DIRECTORY) != 0;
  bool statFiles = readOnlyMatters(fileType);
  std::vector<Entry> entries;
  while (const dirent* item = ::readdir(dir)) {
    std::string_view name = item->d_name;
    if (name == "." || !kernel::dosPathCanCarry(name) || !kernel::matchesDosPattern(name, pattern)) continue;
    if (item->d_type == DT_DIR && !wantDirectories) continue;
    if (item->d_type == DT_REG && !wantFiles) continue;
    Entry entry{std::string(name), EntryKind::System, name.front() == '.' && name != "..", false};
    if (item->d_type == DT_DIR) {
      entry.kind = EntryKind::Directory;
    } else if (item->d_type == DT_REG) {
      entry.kind = EntryKind::File;
      entry.modePending = statFiles;
    } else if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) {
      statEntry(host, entry);
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return entries;
}


// Entries sorted by name without regard to case, each name folded once; names equal but for case
// in byte order.
void sortIgnoringCase(std::vector<Entry>& entries) {
  std::vector<std::pair<std::string, size_t>> keyed;
  keyed.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) keyed.emplace_back(base::foldCaseOf(entries[i].name), i);
  std::sort(keyed.begin(), keyed.end(), [&entries](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : entries[a.second].name < entries[b.second].name;
  });
  std::vector<Entry> sorted;
  sorted.reserve(entries.size());
  for (const auto& [key, index] : keyed) sorted.push_back(std::move(entries[index]));
  entries = std::move(sorted);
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
    std::vector<user::Entry> files;
    std::vector<user::Entry> directories;
    for (user::Entry& entry : *entries) {
      if (entry.name == ".." && atRoot) continue;
      if (entry.kind == user::EntryKind::Directory) {
        if (user::included(entry, uFileType)) directories.push_back(std::move(entry));
      } else if (entry.modePending || user::included(entry, uFileType)) {
        files.push_back(std::move(entry));
      }
    }
    user::sortIgnoringCase(files);
    user::sortIgnoringCase(directories);
    SendDlgItemMessage(hwndDlg, idListBox, LB_RESETCONTENT, 0, 0);
    auto add = [&](const std::string& line) {
      listCut = SendDlgItemMessage(hwndDlg, idListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())) ==
                LB_ERRSPACE;
      return !listCut;
    };
    // Files first, in name order: once the list is full the files after them need no stat.
    bool room = true;
    for (user::Entry& file : files) {
      if (file.modePending) user::statEntry(*host, file);
      if (user::included(file, uFileType) && !(room = add(file.name))) break;
    }
    for (size_t i = 0; room && i < directories.size(); ++i) room = add("[" + directories[i].name + "]");
    if (uFileType & DDL_DRIVES) {
      for (char letter : kernel::driveLetters())
        if (room) room = add(std::string("[-") + base::foldCase(letter) + "-]");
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
