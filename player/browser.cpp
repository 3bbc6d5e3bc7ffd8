// The file browser: the file-type filter, the file and directory lists, the name field, and the
// ways of adding entries to the queue (Open, All, dropped files) and removing one.
#include <windows.h>
#include <shellapi.h>
#include <crt.h>

#include "player/player.h"

// Queue entries are full paths of at most this many characters.
#define MAX_ENTRY 128

// Keeps the browser's state in globals shared with the dialog and queue code: nFileType is the
// checked type's offset from IDC_WAVE, alongside the filter, default extension, browse directory
// and scratch buffers. Filling the lists joins browse directory and filter and lets DlgDirList
// change the current directory, so later entries take the current directory as prefix to become
// full paths. Typed names with wildcards change the filter; other names, listed files and dropped
// files become queue entries of at most MAX_ENTRY characters, and overlong names are refused with
// a message rather than cut.
int nFileType;
char szFileSpec[14] = "*.*";
char szDefExt[6] = ".txt";
char szSoundDir[128];
char szListPath[128 + 14];
char szEntryName[128];

// Indexed by nFileType, in the order IDC_WAVE to IDC_MCI.
static const char* const aszFilters[4] = {"*.wav", "*.mid", "*.voc", "*.*"};

// The file list uses browse directory plus filter; the directory list then lists *.* with drives
// and directories only, from wherever the first DlgDirList left the current directory. The path
// buffers are writable copies because DlgDirList rewrites its spec.
void RefreshFileLists(HWND hDlg) {
  lstrcpy(szListPath, szSoundDir);
  lstrcat(szListPath, szFileSpec);
  int nFiles = DlgDirList(hDlg, szListPath, IDC_FILES, IDC_PATH, 0);

  char szAllFiles[128];
  lstrcpy(szAllFiles, "*.*");
  int nDirs = DlgDirList(hDlg, szAllFiles, IDC_DIRS, IDC_PATH, DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY);

  // A browse directory without a drive that could not be listed: the current directory's files.
  // (Once listed, the current directory is the browse directory, so listing again would repeat it.)
  if (nFiles == 0 && strchr(szSoundDir, ':') == NULL) {
    char szSpec[sizeof(szFileSpec)];
    lstrcpy(szSpec, szFileSpec);
    nFiles = DlgDirList(hDlg, szSpec, IDC_FILES, IDC_PATH, 0);
  }
  if (nFiles == LB_ERRSPACE || nDirs == LB_ERRSPACE)
    ShowInputError(hDlg, "Too many files: the lists show only the first 32767.");
  // After a move up, list where it led rather than moving up again next time.
  if (strstr(szSoundDir, "..") != NULL) szSoundDir[0] = '\0';
  // The name field shows the filter again, replacing a typed path that led here.
  SetDlgItemText(hDlg, IDC_FILENAME, szFileSpec);
}

// Takes the extension from the first dot on unless it holds a wildcard: "*.mid" gives ".mid",
// while "*.*" leaves the previous extension in place.
void TakeDefaultExtension(LPSTR lpszDest, LPCSTR lpszSpec) {
  LPCSTR lpszDot = strchr(lpszSpec, '.');
  if (lpszDot == NULL || strpbrk(lpszDot, "*?") != NULL) return;
  lstrcpy(lpszDest, lpszDot);
}

// Splits after the last ':' or '\\', scanning back with AnsiPrev so double-byte characters are
// stepped over whole; the separator stays with the directory. "c:\\snd\\*.wav" gives "c:\\snd\\"
// and "*.wav"; "*.mid" gives an empty directory.
void SplitDirAndSpec(LPSTR lpszDir, LPSTR lpszSpec, LPCSTR lpszInput) {
  LPCSTR lpch = lpszInput + lstrlen(lpszInput);
  BOOL bFound = FALSE;
  while (lpch > lpszInput) {
    lpch = AnsiPrev(lpszInput, lpch);
    if (*lpch == ':' || *lpch == '\\') {
      bFound = TRUE;
      break;
    }
  }
  if (!bFound) {
    lpszDir[0] = '\0';
    lstrcpy(lpszSpec, lpszInput);
    return;
  }
  int nDirLength = (int)(lpch - lpszInput) + 1;
  lstrcpy(lpszSpec, lpch + 1);
  memcpy(lpszDir, lpszInput, nDirLength);
  lpszDir[nDirLength] = '\0';
}

// A dot anywhere in the name counts as an extension already present.
void AddDefaultExtension(LPSTR lpszName, LPCSTR lpszExt) {
  if (strchr(lpszName, '.') == NULL) lstrcat(lpszName, lpszExt);
}

// The previous type's button is unchecked first so only one stays checked; nCommand must lie in
// IDC_WAVE to IDC_MCI to index aszFilters.
void SelectFileType(HWND hDlg, int nCommand) {
  CheckDlgButton(hDlg, IDC_WAVE + nFileType, 0);
  nFileType = nCommand - IDC_WAVE;
  CheckDlgButton(hDlg, nCommand, 1);
  lstrcpy(szFileSpec, aszFilters[nFileType]);
  TakeDefaultExtension(szDefExt, szFileSpec);
  RefreshFileLists(hDlg);
}

// A double-click acts like Open; a selection change puts the entry into the name field. The length
// check keeps the entry plus filter inside szEntryName's size. When DlgDirSelect reports a
// directory or drive, the filter is appended so Open treats the result as a pattern.
void HandleListNotify(HWND hDlg, int nListId, WORD wNotify) {
  if (wNotify == LBN_DBLCLK) {
    OpenEntry(hDlg);
    return;
  }
  if (wNotify != LBN_SELCHANGE) return;

  int nSel = (int)SendDlgItemMessage(hDlg, nListId, LB_GETCURSEL, 0, 0);
  if (nSel == LB_ERR) return;
  int nTextLength = (int)SendDlgItemMessage(hDlg, nListId, LB_GETTEXTLEN, nSel, 0);
  if (nTextLength < 0 || nTextLength + lstrlen(szFileSpec) >= (int)sizeof(szEntryName)) {
    ShowInputError(hDlg, "Name too long.");
    return;
  }
  if (DlgDirSelect(hDlg, szListPath, nListId)) lstrcat(szListPath, szFileSpec);
  SetDlgItemText(hDlg, IDC_FILENAME, szListPath);
  // Selects the whole field, so typing replaces it.
  SendDlgItemMessage(hDlg, IDC_FILENAME, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
}

// The current drive and directory in lower case with a final backslash, or empty when unknown.
static void BuildDirectoryPrefix(LPSTR lpszPrefix) {
  char szCwd[128];
  lpszPrefix[0] = '\0';
  // When getcwd fails the prefix stays empty and names are queued as typed.
  if (getcwd(szCwd, sizeof(szCwd)) == NULL) return;
  AnsiLower(szCwd);
  lstrcpy(lpszPrefix, szCwd);
  int nLength = lstrlen(lpszPrefix);
  if (nLength == 0 || lpszPrefix[nLength - 1] != '\\') lstrcat(lpszPrefix, "\\");
}

// A typed pattern becomes the filter, and its directory part the browse directory.
static void OpenPattern(HWND hDlg) {
  char szDir[sizeof(szEntryName)];
  char szSpec[sizeof(szEntryName)];
  SplitDirAndSpec(szDir, szSpec, szEntryName);
  // Both checks run before any state changes, so a refused pattern leaves filter, extension and
  // browse directory as they were.
  if (lstrlen(szSpec) >= (int)sizeof(szFileSpec)) {
    ShowInputError(hDlg, "File pattern too long.");
    return;
  }
  char szExt[sizeof(szEntryName)];
  lstrcpy(szExt, szDefExt);
  TakeDefaultExtension(szExt, szSpec);
  if (lstrlen(szExt) >= (int)sizeof(szDefExt)) {
    ShowInputError(hDlg, "Extension too long.");
    return;
  }
  lstrcpy(szListPath, szDir);
  lstrcpy(szFileSpec, szSpec);
  // A pattern with no directory part keeps the current browse directory.
  if (szDir[0] != '\0') lstrcpy(szSoundDir, szDir);
  lstrcpy(szDefExt, szExt);
  RefreshFileLists(hDlg);
}

void OpenEntry(HWND hDlg) {
  HWND hwndQueue = GetDlgItem(hDlg, IDC_QUEUE);
  // With the queue focused, Open removes its selected entry instead of adding one.
  if (GetFocus() == hwndQueue) {
    RemoveSelectedQueueEntry(hDlg);
    return;
  }
  // Checked before reading so an overlong name is refused rather than cut short.
  if (GetWindowTextLength(GetDlgItem(hDlg, IDC_FILENAME)) >= (int)sizeof(szEntryName)) {
    ShowInputError(hDlg, "Filename too long.");
    return;
  }
  GetDlgItemText(hDlg, IDC_FILENAME, szEntryName, sizeof(szEntryName));
  if (strpbrk(szEntryName, "*?") != NULL) {
    OpenPattern(hDlg);
    return;
  }
  if (szEntryName[0] == '\0') {
    ShowInputError(hDlg, "No filename specified.");
    return;
  }

  // A name with its own drive is a path of its own; a rooted name takes only the current drive.
  char szEntry[MAX_ENTRY + 1];
  szEntry[0] = '\0';
  if (szEntryName[1] != ':') BuildDirectoryPrefix(szEntry);
  // For "\\snd\\a.wav" with prefix "c:\\play\\", the prefix is cut at index 2 to "c:"; a prefix
  // without a drive letter is emptied.
  if (szEntryName[0] == '\\') szEntry[szEntry[0] != '\0' && szEntry[1] == ':' ? 2 : 0] = '\0';
  BOOL bNeedsExt = strchr(szEntryName, '.') == NULL;
  // Counts the extension still to be added: a prefix of 20, a name of 100 and ".wav" make 124,
  // which is accepted.
  if (lstrlen(szEntry) + lstrlen(szEntryName) + (bNeedsExt ? lstrlen(szDefExt) : 0) > MAX_ENTRY) {
    ShowInputError(hDlg, "Filename too long.");
    return;
  }
  AddDefaultExtension(szEntryName, szDefExt);
  lstrcat(szEntry, szEntryName);

  // Entries already queued are not added twice; after an add the first entry is selected, where
  // PlayQueue starts.
  if (SendMessage(hwndQueue, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)szEntry) == LB_ERR) {
    SendMessage(hwndQueue, LB_ADDSTRING, 0, (LPARAM)szEntry);
    SendMessage(hwndQueue, LB_SETCURSEL, 0, 0);
  }
}

// Each listed file is queued under the current directory's prefix, which after a refresh is the
// browse directory. Names too long for szEntryName, or for MAX_ENTRY with the prefix, are skipped
// and reported once at the end.
void QueueAllFiles(HWND hDlg) {
  int nCount = (int)SendDlgItemMessage(hDlg, IDC_FILES, LB_GETCOUNT, 0, 0);
  if (nCount <= 0) {
    ShowInputError(hDlg, "No filenames available");
    return;
  }
  char szPrefix[MAX_ENTRY + 1];
  BuildDirectoryPrefix(szPrefix);
  int nPrefixLength = lstrlen(szPrefix);
  char szEntry[MAX_ENTRY + 1];
  lstrcpy(szEntry, szPrefix);
  BOOL bSkipped = FALSE;
  for (int i = 0; i < nCount; i++) {
    int nLength = (int)SendDlgItemMessage(hDlg, IDC_FILES, LB_GETTEXTLEN, i, 0);
    if (nLength < 0 || nLength >= (int)sizeof(szEntryName) || nPrefixLength + nLength > MAX_ENTRY) {
      bSkipped = TRUE;
      continue;
    }
    SendDlgItemMessage(hDlg, IDC_FILES, LB_GETTEXT, i, (LPARAM)szEntryName);
    lstrcpy(szEntry + nPrefixLength, szEntryName);
    SendDlgItemMessage(hDlg, IDC_QUEUE, LB_ADDSTRING, 0, (LPARAM)szEntry);
  }
  SendDlgItemMessage(hDlg, IDC_QUEUE, LB_SETCURSEL, 0, 0);
  if (bSkipped) ShowInputError(hDlg, "Filenames too long were not queued.");
}

// Does nothing when no entry is selected.
void RemoveSelectedQueueEntry(HWND hDlg) {
  int nSel = (int)SendDlgItemMessage(hDlg, IDC_QUEUE, LB_GETCURSEL, 0, 0);
  if (nSel != LB_ERR) SendDlgItemMessage(hDlg, IDC_QUEUE, LB_DELETESTRING, nSel, 0);
}

// Index 0xFFFF asks for the count; a null buffer asks for a name's length without terminator, so a
// name of exactly MAX_ENTRY characters still fits szPath. Each overlong name gets its own message,
// and DragFinish releases the drop handle at the end.
void QueueDroppedFiles(HWND hDlg, HDROP hDrop) {
  UINT nCount = DragQueryFile(hDrop, 0xFFFF, NULL, 0);
  char szPath[MAX_ENTRY + 1];
  for (UINT i = 0; i < nCount; i++) {
    if (DragQueryFile(hDrop, i, NULL, 0) > MAX_ENTRY) {
      ShowInputError(hDlg, "Dropped filename too long.");
      continue;
    }
    DragQueryFile(hDrop, i, szPath, sizeof(szPath));
    SendDlgItemMessage(hDlg, IDC_QUEUE, LB_ADDSTRING, 0, (LPARAM)szPath);
  }
  DragFinish(hDrop);
  SendDlgItemMessage(hDlg, IDC_QUEUE, LB_SETCURSEL, 0, 0);
}
