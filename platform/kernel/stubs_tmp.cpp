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
// Does nothing with its arguments.
void initTask(const host::RuntimeConfig&, const std::string&) {}
void resetTask() {}
}  // namespace tl::kernel

namespace tl::shell {
// No window takes drops here, and there is nothing to deliver or count.
bool acceptsDrops(HWND) { return false; }
bool deliverDrop(HWND, const std::vector<std::string>&) { return false; }
int liveDrops() { return 0; }
}  // namespace tl::shell

int GetModuleFileName(HINSTANCE, LPSTR, int) { return 0; }
HINSTANCE LoadLibrary(LPCSTR) { return 2; }
void FreeLibrary(HINSTANCE) {}

void tl_splitpath(const char*, char*, char*, char*, char*) {}
char* tl_getcwd(char*, int) { return nullptr; }
char* tl_itoa(int, char* s, int) { return s; }
// Always 0; tl_srand ignores its seed.
int tl_rand() { return 0; }
void tl_srand(unsigned) {}
char** tl_environ_table() { return nullptr; }
LPSTR lstrcpy(LPSTR a, LPCSTR b) { return strcpy(a, b); }
LPSTR lstrcat(LPSTR a, LPCSTR b) { return strcat(a, b); }
// A null string counts as length 0.
int lstrlen(LPCSTR a) { return a ? (int)strlen(a) : 0; }
int lstrcmpi(LPCSTR a, LPCSTR b) { return strcasecmp(a, b); }
// Returns s unchanged; the case of its letters stays as it was.
LPSTR AnsiUpper(LPSTR s) { return s; }
LPSTR AnsiLower(LPSTR s) { return s; }
// Moves one byte forward, but never past the terminating null.
LPSTR AnsiNext(LPCSTR s) { return const_cast<LPSTR>(*s ? s + 1 : s); }
// Moves one byte back, but never before st.
LPSTR AnsiPrev(LPCSTR st, LPCSTR s) { return const_cast<LPSTR>(s > st ? s - 1 : s); }

void DragAcceptFiles(HWND, BOOL) {}
// Reports no dropped files.
UINT DragQueryFile(HDROP, UINT, LPSTR, UINT) { return 0; }
void DragFinish(HDROP) {}

