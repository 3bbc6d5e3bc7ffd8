// KERNEL: memory handles, profile (INI) files, modules and libraries, resources.
#pragma once

#include "wintypes.h"

// Global memory. Sizes are 32-bit: a block of hundreds of megabytes is one block.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_DDESHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

HGLOBAL GlobalAlloc(UINT uFlags, DWORD dwBytes);
void FAR* GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
HGLOBAL GlobalFree(HGLOBAL hMem);    // NULL on success, the handle on failure
DWORD GlobalHandle(UINT uSelector);  // low word: the handle of the block at that selector
DWORD GlobalSize(HGLOBAL hMem);
// The selector of a locked global pointer, as GlobalHandle expects it.
#define SELECTOROF(lp) (tl_SelectorOf((const void FAR*)(lp)))
UINT tl_SelectorOf(const void FAR* lp);

// Local memory: the local heap holds blocks below 64 KB only.
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)

HLOCAL LocalAlloc(UINT uFlags, UINT uBytes);
void NEAR* LocalLock(HLOCAL hMem);
BOOL LocalUnlock(HLOCAL hMem);
HLOCAL LocalFree(HLOCAL hMem);  // NULL on success, the handle on failure
HLOCAL LocalHandle(void NEAR* pMem);
UINT LocalSize(HLOCAL hMem);

// Profile files. A name without a directory lives in the Windows directory.
int GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                            int cbReturnBuffer, LPCSTR lpszFilename);
UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszKey, int nDefault, LPCSTR lpszFilename);
BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszString, LPCSTR lpszFilename);
int GetProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                     int cbReturnBuffer);  // win.ini
UINT GetWindowsDirectory(LPSTR lpszBuffer, UINT cbBuffer);

// Modules and libraries. LoadLibrary returns a value below 32 on failure.
int GetModuleFileName(HINSTANCE hInst, LPSTR lpszFileName, int cbFileName);
HINSTANCE LoadLibrary(LPCSTR lpszLibFileName);
void FreeLibrary(HINSTANCE hInst);
