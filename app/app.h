// The application frame: WinMain's globals, help integration and the about box.
#pragma once

#include <windows.h>

#define ProgramTitle "Tonlark 1.0"

extern HINSTANCE hInst;
extern char szHelpPath[128];
// Zero when registration failed, and then WinMain neither installs nor removes the F1 hook.
extern UINT wHelpMessage;
extern HOOKPROC lpfnHelpHook;
extern HOOKPROC hPrevMsgFilter;
extern HBITMAP hAboutBitmap;
// Nonzero makes ABOUT a splash with a three-second timer, a hidden OK button and a wait cursor;
// ShowAboutBox clears it for the About command and restores it afterwards.
extern WORD bSplashMode;

void BuildHelpPath(char* lpszHelpPath);
LRESULT CALLBACK _export HELPMESSAGEFILTERHOOK(int nCode, WPARAM wParam, LPARAM lParam);
void ShowHelp(HWND hwnd);
void QuitHelp(HWND hwnd);
BOOL CALLBACK _export ABOUT(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
void ShowAboutBox(void);
