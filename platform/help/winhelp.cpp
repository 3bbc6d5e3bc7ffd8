// The help engine behind WinHelp.
#include <user.h>

BOOL WinHelp(HWND, LPCSTR, UINT, DWORD) { return FALSE; }
