// GDI: bitmaps from resources, device contexts and BitBlt.
#include <gdi.h>

HBITMAP LoadBitmap(HINSTANCE, LPCSTR) { return 0; }
int GetObject(HGDIOBJ, int, void FAR*) { return 0; }
BOOL DeleteObject(HGDIOBJ) { return FALSE; }
HDC GetDC(HWND) { return 0; }
int ReleaseDC(HWND, HDC) { return 0; }
HDC CreateCompatibleDC(HDC) { return 0; }
BOOL DeleteDC(HDC) { return FALSE; }
HGDIOBJ SelectObject(HDC, HGDIOBJ) { return 0; }
BOOL BitBlt(HDC, int, int, int, int, HDC, int, int, DWORD) { return FALSE; }
