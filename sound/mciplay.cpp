// MCI playback: any file that an MCI device claims by its extension, with the MCI side
// of the transport commands and the completion test.
#include "sound/sound.h"
#include "player/player.h"

#define MCI_STATUS_DISPLAY_WINDOW 0x4003L

UINT wMciDeviceID = 0;
MCI_PLAY_PARMS MciPlayParms = {0, 0, 0};

static DWORD MciStatusItem(UINT wDeviceID, DWORD dwFlags, DWORD dwItem, DWORD FAR* lpdwReturn)
{
  MCI_STATUS_PARMS StatusParms = {0, 0, 0, 0};
  StatusParms.dwItem = dwItem;
  DWORD dwResult = mciSendCommand(wDeviceID, MCI_STATUS, dwFlags, (DWORD_PTR)(LPVOID)&StatusParms);
  *lpdwReturn = StatusParms.dwReturn;
  return dwResult;
}

static void MciClose(UINT wDeviceID)
{
  mciSendCommand(wDeviceID, MCI_CLOSE, 0L, 0);
}

void ShowMciError(HWND hwnd, DWORD dwError)
{
  char szError[128];

  MessageBeep(MB_ICONEXCLAMATION);
  if (mciGetErrorString(dwError, szError, sizeof(szError)))
    MessageBox(hwnd, szError, "MCI Error", MB_ICONEXCLAMATION);
  else
    MessageBox(hwnd, "Unknown Error", "MCI Error", MB_ICONEXCLAMATION);
}

int PlayMciFile(HWND hwnd, LPSTR lpszName)
{
  MCI_OPEN_PARMS OpenParms = {0, 0, NULL, NULL, NULL};
  DWORD dwReturn;
  DWORD dwResult;

  OpenParms.lpstrDeviceType = NULL;
  OpenParms.lpstrElementName = lpszName;
  if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, (DWORD_PTR)(LPVOID)&OpenParms) != 0) {
    MessageBeep(MB_ICONEXCLAMATION);
    MessageBox(hwnd, "Cannot open MCI device", "MCI File Play", MB_ICONEXCLAMATION);
    return 1;
  }
  wMciDeviceID = OpenParms.wDeviceID;

  if (MciStatusItem(wMciDeviceID, MCI_STATUS_ITEM, MCI_STATUS_DISPLAY_WINDOW, &dwReturn) != 0) {
    MciClose(wMciDeviceID);
    return 1;
  }

  MciPlayParms.dwCallback = (DWORD)MAKELONG(hwnd, 0);
  dwResult = mciSendCommand(wMciDeviceID, MCI_PLAY, MCI_NOTIFY, (DWORD_PTR)(LPVOID)&MciPlayParms);
  if (dwResult != 0) {
    ShowMciError(hwnd, dwResult);
    MciClose(wMciDeviceID);
    return 1;
  }

  dwResult = MciStatusItem(wMciDeviceID, MCI_STATUS_ITEM, MCI_STATUS_DISPLAY_WINDOW, &dwReturn);
  if (dwResult != 0) {
    ShowMciError(hwnd, dwResult);
    MciClose(wMciDeviceID);
    return 1;
  }

  // For a sequencer the item is the MIDI output port, not a window.
  HWND hwndDisplay = LOWORD(dwReturn);
  if (hwndDisplay != 0 && nOutputKind == OUT_MCI) {
    SetWindowPos(hwndDisplay, 0, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    CloseWindow(hwnd);
  }
  return 0;
}

// A paused device has already sent the notifications of its play and its pause, so a
// plain stop would bring none: the stop then asks for its own, and the completion test
// finds the device stopped.
void MciStop(void)
{
  DWORD dwMode;

  if (MciStatusItem(wMciDeviceID, MCI_STATUS_ITEM | MCI_WAIT, MCI_STATUS_MODE, &dwMode) == 0 &&
      LOWORD(dwMode) == MCI_MODE_PAUSE)
    mciSendCommand(wMciDeviceID, MCI_STOP, MCI_NOTIFY, (DWORD_PTR)(LPVOID)&MciPlayParms);
  else
    mciSendCommand(wMciDeviceID, MCI_STOP, 0L, 0);
}

void MciPause(void)
{
  mciSendCommand(wMciDeviceID, MCI_PAUSE, MCI_NOTIFY, (DWORD_PTR)(LPVOID)&MciPlayParms);
}

void MciResume(void)
{
  mciSendCommand(wMciDeviceID, MCI_PLAY, MCI_NOTIFY, (DWORD_PTR)(LPVOID)&MciPlayParms);
}

BOOL MciDeviceFinished(LPARAM lParam)
{
  UINT wDeviceID = LOWORD(lParam);
  DWORD dwMode;

  if (MciStatusItem(wDeviceID, MCI_STATUS_ITEM | MCI_WAIT, MCI_STATUS_MODE, &dwMode) != 0 ||
      LOWORD(dwMode) != MCI_MODE_STOP)
    return FALSE;
  MciClose(wDeviceID);
  return TRUE;
}
