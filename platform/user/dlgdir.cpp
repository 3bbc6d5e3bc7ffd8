// DlgDirList and DlgDirSelect over the kernel's drive model.
#include <windows.h>

int DlgDirList(HWND, LPSTR, int, int, UINT) { return 0; }
BOOL DlgDirSelect(HWND, LPSTR, int) { return FALSE; }
