// The settings file tonlark.ini (section Tonlark) and the SOUND= environment entry.
#include <windows.h>
#include <crt.h>

#include "player/player.h"

static const char szSection[] = "Tonlark";
static const char szIniFile[] = "tonlark.ini";

// Copies a directory into szSoundDir with a final backslash; one that would not fit is ignored.
static BOOL TakeSoundDir(LPCSTR lpszDir) {
  int nLength = lstrlen(lpszDir);
  if (nLength == 0) return FALSE;
  BOOL bNeedsSeparator = lpszDir[nLength - 1] != '\\';
  if (nLength + (bNeedsSeparator ? 1 : 0) + 1 > (int)sizeof(szSoundDir)) return FALSE;
  lstrcpy(szSoundDir, lpszDir);
  if (bNeedsSeparator) lstrcat(szSoundDir, "\\");
  return TRUE;
}

void ReadSoundDir(LPCSTR lpszKey) {
  // Read with room to spare, so a stored value too long for szSoundDir is seen whole and refused
  // instead of being cut into another directory.
  char szStored[512];
  if (GetPrivateProfileString(szSection, lpszKey, "", szStored, sizeof(szStored), szIniFile) != 0) {
    TakeSoundDir(szStored);
    return;
  }
  for (char** lpEntry = _environ; *lpEntry != NULL; lpEntry++) {
    char* lpszEntry = *lpEntry;
    if (lstrlen(lpszEntry) > 4096) continue;
    AnsiUpper(lpszEntry);
    if (strncmp(lpszEntry, "SOUND=", 6) == 0 && lpszEntry[6] != '\0') {
      TakeSoundDir(lpszEntry + 6);
      return;
    }
  }
}

// The stored file type as an index 0 to 3; anything else counts as 0 (Wave), so a damaged file
// can never turn into another command at start-up.
int ReadStoredFileType(void) {
  int nType = (int)GetPrivateProfileInt(szSection, "filetype", 0, szIniFile);
  if (nType < 0 || nType > 3) return 0;
  return nType;
}

void ReadStoredOptions(HWND hDlg) {
  CheckDlgButton(hDlg, IDC_LOOP, GetPrivateProfileInt(szSection, "loop", 0, szIniFile) != 0);
  CheckDlgButton(hDlg, IDC_RANDOM, GetPrivateProfileInt(szSection, "random", 0, szIniFile) != 0);
  CheckDlgButton(hDlg, IDC_AUTOSTART, GetPrivateProfileInt(szSection, "autostart", 0, szIniFile) != 0);
}

// The directory the lists show. A path too long for the buffer is stored as empty rather than cut.
void ReadShownPath(HWND hDlg, LPSTR lpszPath) {
  lpszPath[0] = '\0';
  if (GetWindowTextLength(GetDlgItem(hDlg, IDC_PATH)) < 128) GetDlgItemText(hDlg, IDC_PATH, lpszPath, 128);
}

static void WriteNumber(LPCSTR lpszKey, int nValue) {
  char szNumber[8];
  itoa(nValue, szNumber, 10);
  WritePrivateProfileString(szSection, lpszKey, szNumber, szIniFile);
}

void WriteSettings(HWND hDlg, LPCSTR lpszPath) {
  WritePrivateProfileString(szSection, "sounddir", lpszPath, szIniFile);
  WriteNumber("loop", (int)IsDlgButtonChecked(hDlg, IDC_LOOP));
  WriteNumber("random", (int)IsDlgButtonChecked(hDlg, IDC_RANDOM));
  WriteNumber("autostart", (int)IsDlgButtonChecked(hDlg, IDC_AUTOSTART));
  WriteNumber("filetype", nFileType);
}

void ShowInputError(HWND hDlg, LPCSTR lpszText) { MessageBox(hDlg, lpszText, NULL, MB_OK | MB_ICONHAND); }
