// WinMain: the whole life of the program, from loading the control library to the last clean-up.
#include <windows.h>
#include <crt.h>

#include "app/app.h"
#include "player/player.h"

HINSTANCE hInst;
HOOKPROC lpfnHelpHook;
HOOKPROC hPrevMsgFilter;
HBITMAP hAboutBitmap;

int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpszCmdLine, int) {
  hInst = hInstance;
  HINSTANCE hBwcc = LoadLibrary("BWCC.DLL");

  BuildHelpPath(szHelpPath);
  wHelpMessage = RegisterWindowMessage("HelpHookMessage");
  if (wHelpMessage != 0) {
    lpfnHelpHook = (HOOKPROC)MakeProcInstance((FARPROC)HELPMESSAGEFILTERHOOK, hInstance);
    hPrevMsgFilter = SetWindowsHook(WH_MSGFILTER, lpfnHelpHook);
  }

  FARPROC lpfnAbout = MakeProcInstance((FARPROC)ABOUT, hInstance);
  hAboutBitmap = LoadBitmap(hInstance, "ABOUTBOX_BMP");
  // Files named on the command line play at once: the splash would hold them back three seconds.
  if (lpszCmdLine == NULL || lpszCmdLine[0] == '\0') DialogBox(hInstance, "ABOUTBOX_DLG", 0, (DLGPROC)lpfnAbout);
  FreeProcInstance(lpfnAbout);

  FARPROC lpfnPlayer = MakeProcInstance((FARPROC)PLAYDLG, hInstance);
  DialogBox(hInstance, PLAYER_DIALOG, 0, (DLGPROC)lpfnPlayer);
  FreeProcInstance(lpfnPlayer);

  if (hBwcc >= 32) FreeLibrary(hBwcc);
  if (wHelpMessage != 0) {
    UnhookWindowsHook(WH_MSGFILTER, lpfnHelpHook);
    FreeProcInstance((FARPROC)lpfnHelpHook);
  }
  return 0;
}
