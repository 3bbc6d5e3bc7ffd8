// PLAYDLG: the player dialog's initialisation, message and command dispatch, and close sequence.
#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <crt.h>

#include "app/app.h"
#include "player/player.h"
#include "sound/sound.h"

// Runs the player dialog: PLAYDLG sets it up on WM_INITDIALOG, routes control commands to the
// browser and queue code, and passes device completion notices to CompletionStep. hwndPlayer names
// the dialog for calls made without one, bPlaying says whether a file plays, bExitPending asks for
// a close once playback ends, and nOutputKind chooses the wave or MCI calls for the transport
// commands. Initialisation posts its file-type and autostart commands so they run after the dialog
// is up.
HWND hwndPlayer;
WORD bPlaying;
WORD bExitPending;
WORD bCloseAfterRelease;
int nOutputKind;

static void InitPlayerDialog(HWND hDlg) {
  ShowWindow(GetDlgItem(hDlg, IDC_VOICE), SW_HIDE);
  ShowWindow(GetDlgItem(hDlg, IDC_REPEAT), SW_HIDE);
  SetWindowText(hDlg, ProgramTitle);
  lstrcpy(szFileSpec, "*.wav");
  srand((unsigned)time(NULL));

  HMENU hSysMenu = GetSystemMenu(hDlg, FALSE);
  RemoveMenu(hSysMenu, SC_MAXIMIZE, MF_BYCOMMAND);
  RemoveMenu(hSysMenu, SC_SIZE, MF_BYCOMMAND);
  AppendMenu(hSysMenu, MF_SEPARATOR, 0, NULL);
  AppendMenu(hSysMenu, MF_STRING, IDM_ABOUT, "About...");

  EnableWindow(GetDlgItem(hDlg, IDC_CLEAR), FALSE);
  CheckDlgButton(hDlg, IDC_WAVE, 1);
  CheckDlgButton(hDlg, IDC_MUSIC, 0);
  SetClassWord(hDlg, GCW_HICON, LoadIcon(hInst, "PLAYER_ICON"));
  nFileType = 0;
  bPlaying = 0;
  bExitPending = 0;
  bCloseAfterRelease = 0;
  ReadSoundDir("sounddir");
  ReadStoredOptions(hDlg);
  // Set before drops are accepted and before the posts below, which go to this handle.
  hwndPlayer = hDlg;
  DragAcceptFiles(hDlg, TRUE);
  // The lists are filled by the file-type command posted below, before the dialog is first painted.
  SetDlgItemText(hDlg, IDC_FILENAME, szFileSpec);
  SetDlgItemText(hDlg, IDC_STATUS, "Idle");
  SendDlgItemMessage(hDlg, IDC_FILENAME, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
  SetFocus(GetDlgItem(hDlg, IDC_FILENAME));

  // The stored type is an offset from IDC_WAVE; with autostart, All and then Play follow in that
  // order from the message loop.
  PostMessage(hwndPlayer, WM_COMMAND, IDC_WAVE + ReadStoredFileType(), 0);
  if (IsDlgButtonChecked(hDlg, IDC_AUTOSTART)) {
    PostMessage(hwndPlayer, WM_COMMAND, IDC_ALL, 0);
    PostMessage(hwndPlayer, WM_COMMAND, IDC_PLAY, 0);
  }
}

// The close sequence. A playback that is still running is stopped here; its completion notice
// then releases the device and blocks and ends the dialog (see CompletionStep), so nothing stays
// open when WinMain returns.
static void ClosePlayerDialog(HWND hDlg) {
  // A second close while the first waits for its notice ends the dialog without waiting again.
  if (bCloseAfterRelease) {
    EndDialog(hDlg, 0);
    return;
  }
  // Stopping first lets that stop's completion notice end the dialog; the settings are written
  // before either way of ending it.
  if (bPlaying) StopForExit(hDlg);
  char szPath[128];
  ReadShownPath(hDlg, szPath);
  QuitHelp(hDlg);
  WriteSettings(hDlg, szPath);
  if (bPlaying)
    bCloseAfterRelease = 1;
  else
    EndDialog(hDlg, 0);
}

// wParam holds the control id and HIWORD(lParam) the notification code. Cancel while playing stops
// with an exit pending, so the completion step sends the close; when idle it closes at once.
static BOOL DispatchCommand(HWND hDlg, WPARAM wParam, LPARAM lParam) {
  WORD wNotify = HIWORD(lParam);
  switch (wParam) {
    case IDCANCEL:
      if (bPlaying)
        StopForExit(hDlg);
      else
        SendMessage(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
      return TRUE;
    case IDC_ALL:
      QueueAllFiles(hDlg);
      return TRUE;
    case IDC_PAUSE:
      PausePlayback(hDlg);
      return FALSE;
    case IDC_CONTINUE:
      ContinuePlayback(hDlg);
      return FALSE;
    case IDC_STOP:
      StopPlayback(hDlg);
      return FALSE;
    case IDC_FILES:
    case IDC_DIRS:
      HandleListNotify(hDlg, (int)wParam, wNotify);
      return TRUE;
    case IDC_QUEUE:
      if (wNotify == LBN_DBLCLK) RemoveSelectedQueueEntry(hDlg);
      return FALSE;
    case IDC_WAVE:
    case IDC_MUSIC:
    case IDC_VOICE:
    case IDC_MCI:
      SelectFileType(hDlg, (int)wParam);
      return TRUE;
    case IDC_PLAY:
      // Play while a file plays is ignored.
      if (bPlaying) return FALSE;
      PlayQueue(hDlg);
      return TRUE;
    case IDC_OPEN:
      OpenEntry(hDlg);
      return TRUE;
    case IDC_CLEAR:
      ClearQueue(hDlg);
      return TRUE;
    case IDC_HELP:
      ShowHelp(hDlg);
      return FALSE;
  }
  return FALSE;
}

BOOL CALLBACK _export PLAYDLG(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitPlayerDialog(hDlg);
      // FALSE because the focus was already set to the name field.
      return FALSE;
    case WM_COMMAND:
      return DispatchCommand(hDlg, wParam, lParam);
    case WM_SYSCOMMAND:
      if (wParam == IDM_ABOUT) {
        ShowAboutBox();
        return FALSE;
      }
      if (wParam == SC_CLOSE) {
        ClosePlayerDialog(hDlg);
        return TRUE;
      }
      return FALSE;
    case WM_DROPFILES:
      QueueDroppedFiles(hDlg, (HDROP)wParam);
      StartAfterDrop();
      return FALSE;
    case MM_MCINOTIFY:
      // Only notices that MciDeviceFinished accepts advance the queue.
      if (MciDeviceFinished(lParam)) CompletionStep(hDlg, TRUE);
      return TRUE;
    case MM_WOM_DONE:
      // Each finished wave block is released before the completion step runs.
      ReleaseWaveBlock((HWAVEOUT)wParam, (LPWAVEHDR)lParam);
      CompletionStep(hDlg, FALSE);
      return TRUE;
  }
  // wHelpMessage is a value known only at run time, so it is tested here rather than as a case
  // label.
  if (wHelpMessage != 0 && message == wHelpMessage) ShowHelp(hDlg);
  return FALSE;
}
