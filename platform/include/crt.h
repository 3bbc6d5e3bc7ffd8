// C runtime of a 16-bit Windows program: start-up, DOS paths, 15-bit rand, string helpers.
// The program includes this after the standard headers; the macros below give the
// DOS runtime's names to our functions without touching the host's C library.
#pragma once

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "wintypes.h"

// The program's entry point, called by the start-up code.
int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int nCmdShow);

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

// Splits a DOS path; each part is at most 256 bytes with its terminating zero. Null parts are skipped.
void tl_splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
// The task's current drive and directory in DOS form ("C:\SOUNDS", "C:\"); null on failure.
char* tl_getcwd(char* buffer, int maxlen);
char* tl_itoa(int value, char* string, int radix);
// 0 to 32767, as the DOS runtime gives them.
int tl_rand();
void tl_srand(unsigned seed);
// The task's environment table: a writable copy of the host environment, null-terminated.
char** tl_environ_table();

#define _splitpath tl_splitpath
#define getcwd tl_getcwd
#define _getcwd tl_getcwd
#define itoa tl_itoa
#define _itoa tl_itoa
#define rand tl_rand
#define srand tl_srand
#define _environ (tl_environ_table())
#define RAND_MAX_DOS 32767

// String helpers of the Windows API (KERNEL and USER).
LPSTR lstrcpy(LPSTR lpszString1, LPCSTR lpszString2);
LPSTR lstrcat(LPSTR lpszString1, LPCSTR lpszString2);
int lstrlen(LPCSTR lpszString);
int lstrcmpi(LPCSTR lpszString1, LPCSTR lpszString2);
// Upper/lower-case letters A to Z only; with a pointer, in place, returning it.
LPSTR AnsiUpper(LPSTR lpszString);
LPSTR AnsiLower(LPSTR lpszString);
// Step over one whole character (a UTF-8 sequence).
LPSTR AnsiNext(LPCSTR lpchCurrentChar);
LPSTR AnsiPrev(LPCSTR lpchStart, LPCSTR lpchCurrentChar);
