// Help: the help file beside the executable, F1 through a message-filter hook, open and quit.
#include <windows.h>
#include <crt.h>

#include "app/app.h"

char szHelpPath[128];
UINT wHelpMessage;

void BuildHelpPath(char* lpszHelpPath) {
  int i = GetModuleFileName(hInst, lpszHelpPath, 128);
  while (i >= 0 && lpszHelpPath[i] != '\\' && lpszHelpPath[i] != ':') i--;
  lpszHelpPath[i + 1] = '\0';
  // The directory with its separator must leave room for a 12-character name and its zero.
  if (i + 13 < 128)
    lstrcat(lpszHelpPath, "tonlark.hlp");
  else
    lstrcat(lpszHelpPath, "?");
}

LRESULT CALLBACK _export HELPMESSAGEFILTERHOOK(int nCode, WPARAM wParam, LPARAM lParam) {
  LPMSG lpMsg = (LPMSG)lParam;
  if (nCode < 0 || lpMsg == NULL || nCode != MSGF_DIALOGBOX || lpMsg->message != WM_KEYDOWN || lpMsg->wParam != VK_F1)
    return DefHookProc(nCode, wParam, lParam, &hPrevMsgFilter);

  HWND hwndTop = 0;
  HWND hwnd = lpMsg->hwnd;
  while (hwnd != 0) {
    hwndTop = hwnd;
    if (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)
      hwnd = (HWND)GetWindowWord(hwnd, GWW_HWNDPARENT);
    else
      break;
  }
  if (hwndTop != 0) PostMessage(hwndTop, wHelpMessage, nCode, 0);
  return 1;
}

void ShowHelp(HWND hwnd) { WinHelp(hwnd, szHelpPath, HELP_INDEX, 0); }

void QuitHelp(HWND hwnd) { WinHelp(hwnd, szHelpPath, HELP_QUIT, 0); }
