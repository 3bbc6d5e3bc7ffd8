// The play queue: which entry plays next, the device that plays it, the transport commands and
// the step that follows the end of every file.
#include <windows.h>
#include <mmsystem.h>
#include <crt.h>

#include "app/app.h"
#include "player/player.h"
#include "sound/sound.h"

DWORD dwWaveLoops = 1;

static void EnableItem(HWND hDlg, int nId, BOOL bEnable) { EnableWindow(GetDlgItem(hDlg, nId), bEnable); }

static void ShowPlayingEntry(HWND hDlg, LPCSTR lpszEntry) {
  SetDlgItemText(hDlg, IDC_STATUS, lpszEntry);
  SetWindowText(hDlg, lpszEntry);
  EnableItem(hDlg, IDC_STOP, TRUE);
  EnableItem(hDlg, IDC_PAUSE, TRUE);
  EnableItem(hDlg, IDC_CLEAR, TRUE);
  bPlaying = 1;
}

static void ShowIdle(HWND hDlg) {
  SetDlgItemText(hDlg, IDC_STATUS, "Idle");
  EnableItem(hDlg, IDC_STOP, FALSE);
  EnableItem(hDlg, IDC_PAUSE, FALSE);
  EnableItem(hDlg, IDC_CLEAR, FALSE);
  bPlaying = 0;
}

int ClassifyFile(LPCSTR lpszPath) {
  char szDrive[256], szDir[256], szName[256], szExt[256];
  _splitpath(lpszPath, szDrive, szDir, szName, szExt);
  AnsiLower(szExt);
  if (strstr(szExt, "voc") != NULL) return FK_VOC;
  if (strstr(szExt, "mid") != NULL) return FK_MIDI;
  if (strstr(szExt, "wav") != NULL) return FK_WAVE;
  return FK_OTHER;
}

// A draw of 0 to 32767 scaled to an index below n; the one draw that reaches n wraps to 0.
int ScaleRandomDraw(int n, int nDraw) {
  int nIndex = (int)((n / 32767.0) * nDraw);
  return nIndex >= n ? 0 : nIndex;
}

int RandomIndex(int n) { return ScaleRandomDraw(n, rand()); }

void StartMciFile(LPSTR lpszEntry) {
  if (PlayMciFile(hwndPlayer, lpszEntry) != 0) {
    bPlaying = 0;
    return;
  }
  ShowPlayingEntry(hwndPlayer, lpszEntry);
}

void PlayNextInQueue(HWND hDlg) {
  char szEntry[129];
  szEntry[0] = '\0';
  bPlaying = 0;

  int nCount = (int)SendDlgItemMessage(hDlg, IDC_QUEUE, LB_GETCOUNT, 0, 0);
  if (nCount <= 0) {
    ShowIdle(hDlg);
    return;
  }
  int nIndex = (int)SendDlgItemMessage(hDlg, IDC_QUEUE, LB_GETCURSEL, 0, 0);
  // With nothing selected (the selected entry was removed by hand) the first entry plays.
  if (nIndex == LB_ERR) nIndex = 0;
  if (SendDlgItemMessage(hDlg, IDC_QUEUE, LB_GETTEXTLEN, nIndex, 0) >= (LRESULT)sizeof(szEntry)) {
    ShowIdle(hDlg);
    return;
  }
  SendDlgItemMessage(hDlg, IDC_QUEUE, LB_GETTEXT, nIndex, (LPARAM)szEntry);

  if (IsDlgButtonChecked(hDlg, IDC_LOOP)) {
    if (IsDlgButtonChecked(hDlg, IDC_RANDOM)) {
      nIndex = RandomIndex(nCount);
    } else {
      nIndex++;
      if (nIndex == nCount) nIndex = 0;
    }
    SendDlgItemMessage(hDlg, IDC_QUEUE, LB_SETCURSEL, nIndex, 0);
  } else {
    SendDlgItemMessage(hDlg, IDC_QUEUE, LB_DELETESTRING, nIndex, 0);
    SendDlgItemMessage(hDlg, IDC_QUEUE, LB_SETCURSEL, (WPARAM)-1, 0);
    if (nCount - 1 > 0) {
      nIndex = IsDlgButtonChecked(hDlg, IDC_RANDOM) ? RandomIndex(nCount - 1) : 0;
      SendDlgItemMessage(hDlg, IDC_QUEUE, LB_SETCURSEL, nIndex, 0);
    }
  }

  switch (ClassifyFile(szEntry)) {
    case FK_VOC:
    case FK_WAVE: {
      nOutputKind = OUT_WAVE;
      if (IsIconic(hDlg)) OpenIcon(hDlg);
      int nResult;
      if (ClassifyFile(szEntry) == FK_VOC) {
        nResult = PlayVocFile(hDlg, szEntry);
      } else {
        dwWaveLoops = IsDlgButtonChecked(hDlg, IDC_REPEAT) ? 0xFFFFFFFFUL : 1;
        nResult = PlayWaveFile(szEntry, hDlg);
      }
      if (nResult != 0)
        ShowIdle(hDlg);
      else
        ShowPlayingEntry(hDlg, szEntry);
      break;
    }
    case FK_MIDI:
      nOutputKind = OUT_MIDI;
      StartMciFile(szEntry);
      break;
    default:
      nOutputKind = OUT_MCI;
      StartMciFile(szEntry);
      break;
  }
}

void PlayQueue(HWND hDlg) {
  if (bPlaying) return;
  if (SendDlgItemMessage(hDlg, IDC_QUEUE, LB_GETCOUNT, 0, 0) <= 0) {
    ShowInputError(hDlg, "No filename specified.");
    return;
  }
  SendDlgItemMessage(hDlg, IDC_QUEUE, LB_SETCURSEL, 0, 0);
  PlayNextInQueue(hDlg);
  if (bPlaying) SetFocus(GetDlgItem(hDlg, IDC_STOP));
}

void StopPlayback(HWND hDlg) {
  // A stop after a pause still brings a completion notice: MciStop asks for one when the device
  // is paused, so the player never waits for a notice that will not come.
  if (nOutputKind == OUT_WAVE)
    WaveReset();
  else
    MciStop();
  EnableItem(hDlg, IDC_CONTINUE, FALSE);
}

void PausePlayback(HWND hDlg) {
  if (nOutputKind == OUT_WAVE)
    WavePause();
  else
    MciPause();
  EnableItem(hDlg, IDC_CONTINUE, TRUE);
  EnableItem(hDlg, IDC_PAUSE, FALSE);
}

void ContinuePlayback(HWND hDlg) {
  if (nOutputKind == OUT_WAVE)
    WaveRestart();
  else
    MciResume();
  EnableItem(hDlg, IDC_CONTINUE, FALSE);
  EnableItem(hDlg, IDC_PAUSE, TRUE);
}

void ClearQueue(HWND hDlg) {
  SendDlgItemMessage(hDlg, IDC_QUEUE, LB_RESETCONTENT, 0, 0);
  SendMessage(hDlg, WM_COMMAND, IDC_STOP, 0);
}

void StopForExit(HWND hDlg) {
  SendDlgItemMessage(hDlg, IDC_QUEUE, LB_RESETCONTENT, 0, 0);
  bExitPending = 1;
  SendMessage(hDlg, WM_COMMAND, IDC_STOP, 0);
}

// A drop whose names were all refused leaves the queue empty; the refusal was its one message.
void StartAfterDrop(void) {
  if (bPlaying || SendDlgItemMessage(hwndPlayer, IDC_QUEUE, LB_GETCOUNT, 0, 0) <= 0) return;
  SendMessage(hwndPlayer, WM_COMMAND, IDC_PLAY, 0);
}

void CompletionStep(HWND hDlg, BOOL bFromMci) {
  int nCount = (int)SendDlgItemMessage(hDlg, IDC_QUEUE, LB_GETCOUNT, 0, 0);
  SetWindowText(hDlg, ProgramTitle);
  if (bCloseAfterRelease) {
    // The dialog was closed while this file played; its settings are already written.
    ShowIdle(hDlg);
    EndDialog(hDlg, 0);
    return;
  }
  if (nCount >= 1) {
    PlayNextInQueue(hDlg);
    // A failed start ends the sequence; an exit asked for meanwhile still closes the dialog.
    if (bPlaying || !bExitPending) return;
  }
  ShowIdle(hDlg);
  SetFocus(GetDlgItem(hDlg, IDC_ALL));
  if (bFromMci && IsIconic(hDlg)) OpenIcon(hDlg);
  if (bExitPending) SendMessage(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
}
