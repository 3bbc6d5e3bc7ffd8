// The about box: a three-second splash at start-up, and the About command of the player's system menu.
#include <windows.h>
#include <crt.h>

#include "app/app.h"

WORD bSplashMode = 1;

static void EndAboutBox(HWND hDlg) {
  KillTimer(hDlg, 1);
  SetClassWord(hDlg, GCW_HCURSOR, LoadCursor(0, IDC_ARROW));
  EndDialog(hDlg, 1);
}

static void PaintAboutBitmap(HWND hDlg) {
  BITMAP bm;
  HDC hdc = GetDC(hDlg);
  HDC hdcMem = CreateCompatibleDC(hdc);
  // Our BITMAP record holds a whole pointer, so it is larger than the 14 bytes of a 16-bit one.
  GetObject(hAboutBitmap, sizeof(BITMAP), &bm);
  HGDIOBJ hOld = SelectObject(hdcMem, hAboutBitmap);
  if (hOld != 0) {
    BitBlt(hdc, 35, 43, bm.bmWidth, bm.bmHeight, hdcMem, 0, 0, SRCCOPY);
    SelectObject(hdcMem, hOld);
  }
  DeleteDC(hdcMem);
  ReleaseDC(hDlg, hdc);
}

BOOL CALLBACK _export ABOUT(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      if (bSplashMode) {
        SetTimer(hDlg, 1, 3000, NULL);
        ShowWindow(GetDlgItem(hDlg, IDOK), SW_HIDE);
        SetClassWord(hDlg, GCW_HCURSOR, LoadCursor(0, IDC_WAIT));
      }
      return TRUE;
    case WM_TIMER:
      EndAboutBox(hDlg);
      return FALSE;
    case WM_COMMAND:
      if (wParam == IDOK || wParam == IDCANCEL) {
        EndAboutBox(hDlg);
        return TRUE;
      }
      return FALSE;
    case WM_PAINT:
      PaintAboutBitmap(hDlg);
      return FALSE;
  }
  return FALSE;
}

void ShowAboutBox(void) {
  bSplashMode = 0;
  FARPROC lpfnAbout = MakeProcInstance((FARPROC)ABOUT, hInst);
  DialogBox(hInst, "ABOUTBOX_DLG", 0, (DLGPROC)lpfnAbout);
  FreeProcInstance(lpfnAbout);
  bSplashMode = 1;
}
