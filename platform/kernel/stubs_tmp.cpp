// Temporary placeholders, replaced file by file.
#include <strings.h>

#include "host/task_resources.h"
#include "kernel/dos_path.h"
#include "kernel/task.h"
#include "shell/drop.h"

#include <windows.h>
#include <shellapi.h>
#include <crt.h>

namespace tl::kernel {
std::optional<std::string> resolveDosPath(std::string_view) { return std::nullopt; }
std::optional<std::string> dosPathForHost(std::string_view) { return std::nullopt; }
std::optional<std::string> fullDosPath(std::string_view) { return std::nullopt; }
void setDriveTable(const std::vector<DriveMapping>&) {}
std::optional<std::vector<DriveMapping>> parseDriveSpec(std::string_view) { return std::nullopt; }
std::vector<char> driveLetters() { return {}; }
std::optional<std::string> driveRoot(char) { return std::nullopt; }
char currentDrive() { return 0; }
bool setCurrentDrive(char) { return false; }
std::optional<std::string> currentDirectoryOf(char) { return std::nullopt; }
std::string currentDosDirectory() { return {}; }
bool setCurrentDosDirectory(std::string_view) { return false; }
void resetDrives() {}
int liveGlobalBlocks() { return 0; }
int liveLocalBlocks() { return 0; }
void initTask(const host::RuntimeConfig&, const std::string&) {}
void resetTask() {}
}  // namespace tl::kernel

namespace tl::shell {
bool acceptsDrops(HWND) { return false; }
bool deliverDrop(HWND, const std::vector<std::string>&) { return false; }
int liveDrops() { return 0; }
}  // namespace tl::shell

HGLOBAL GlobalAlloc(UINT, DWORD) { return 0; }
void FAR* GlobalLock(HGLOBAL) { return nullptr; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }
HGLOBAL GlobalFree(HGLOBAL h) { return h; }
DWORD GlobalHandle(UINT) { return 0; }
DWORD GlobalSize(HGLOBAL) { return 0; }
UINT tl_SelectorOf(const void FAR*) { return 0; }
HLOCAL LocalAlloc(UINT, UINT) { return 0; }
void NEAR* LocalLock(HLOCAL) { return nullptr; }
BOOL LocalUnlock(HLOCAL) { return FALSE; }
HLOCAL LocalFree(HLOCAL h) { return h; }
HLOCAL LocalHandle(void NEAR*) { return 0; }
UINT LocalSize(HLOCAL) { return 0; }
int GetPrivateProfileString(LPCSTR, LPCSTR, LPCSTR, LPSTR buf, int cb, LPCSTR) {
  if (buf && cb > 0) buf[0] = 0;
  return 0;
}
UINT GetPrivateProfileInt(LPCSTR, LPCSTR, int n, LPCSTR) { return n; }
BOOL WritePrivateProfileString(LPCSTR, LPCSTR, LPCSTR, LPCSTR) { return FALSE; }
int GetProfileString(LPCSTR, LPCSTR, LPCSTR, LPSTR buf, int cb) {
  if (buf && cb > 0) buf[0] = 0;
  return 0;
}
UINT GetWindowsDirectory(LPSTR, UINT) { return 0; }
int GetModuleFileName(HINSTANCE, LPSTR, int) { return 0; }
HINSTANCE LoadLibrary(LPCSTR) { return 2; }
void FreeLibrary(HINSTANCE) {}

void tl_splitpath(const char*, char*, char*, char*, char*) {}
char* tl_getcwd(char*, int) { return nullptr; }
char* tl_itoa(int, char* s, int) { return s; }
int tl_rand() { return 0; }
void tl_srand(unsigned) {}
char** tl_environ_table() { return nullptr; }
LPSTR lstrcpy(LPSTR a, LPCSTR b) { return strcpy(a, b); }
LPSTR lstrcat(LPSTR a, LPCSTR b) { return strcat(a, b); }
int lstrlen(LPCSTR a) { return a ? (int)strlen(a) : 0; }
int lstrcmpi(LPCSTR a, LPCSTR b) { return strcasecmp(a, b); }
LPSTR AnsiUpper(LPSTR s) { return s; }
LPSTR AnsiLower(LPSTR s) { return s; }
LPSTR AnsiNext(LPCSTR s) { return const_cast<LPSTR>(*s ? s + 1 : s); }
LPSTR AnsiPrev(LPCSTR st, LPCSTR s) { return const_cast<LPSTR>(s > st ? s - 1 : s); }

void DragAcceptFiles(HWND, BOOL) {}
UINT DragQueryFile(HDROP, UINT, LPSTR, UINT) { return 0; }
void DragFinish(HDROP) {}

