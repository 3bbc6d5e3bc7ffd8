// The player dialog: its controls, the player-wide globals, the queue and the browser.
#pragma once

#include <windows.h>

#include "player/player_ids.h"

enum FileKind { FK_VOC = 1, FK_MIDI = 2, FK_WAVE = 3, FK_OTHER = 4 };
enum OutputKind { OUT_WAVE = 1, OUT_MIDI = 2, OUT_MCI = 4 };

extern HWND hwndPlayer;
extern WORD bPlaying;
extern WORD bExitPending;
// Set when the dialog was closed while a file played: the dialog ends once that playback is released.
extern WORD bCloseAfterRelease;
extern int nOutputKind;
extern int nFileType;
extern char szFileSpec[14];
extern char szDefExt[6];
extern char szSoundDir[128];
extern DWORD dwWaveLoops;

extern char szListPath[128 + 14];
extern char szEntryName[128];

// Player dialog.
BOOL CALLBACK _export PLAYDLG(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
void ReadSoundDir(LPCSTR lpszKey);
int ReadStoredFileType(void);
void ReadStoredOptions(HWND hDlg);
void ReadShownPath(HWND hDlg, LPSTR lpszPath);
void WriteSettings(HWND hDlg, LPCSTR lpszPath);
void ShowInputError(HWND hDlg, LPCSTR lpszText);

// Play queue and sequencing.
int ClassifyFile(LPCSTR lpszPath);
void PlayNextInQueue(HWND hDlg);
void StartMciFile(LPSTR lpszEntry);
int RandomIndex(int n);
int ScaleRandomDraw(int n, int nDraw);
void CompletionStep(HWND hDlg, BOOL bFromMci);
void PlayQueue(HWND hDlg);
void StopPlayback(HWND hDlg);
void PausePlayback(HWND hDlg);
void ContinuePlayback(HWND hDlg);
void ClearQueue(HWND hDlg);
void StopForExit(HWND hDlg);
void StartAfterDrop(void);

// File browser and queue entries.
void RefreshFileLists(HWND hDlg);
void TakeDefaultExtension(LPSTR lpszDest, LPCSTR lpszSpec);
void SplitDirAndSpec(LPSTR lpszDir, LPSTR lpszSpec, LPCSTR lpszInput);
void AddDefaultExtension(LPSTR lpszName, LPCSTR lpszExt);
void SelectFileType(HWND hDlg, int nCommand);
void HandleListNotify(HWND hDlg, int nListId, WORD wNotify);
void OpenEntry(HWND hDlg);
void QueueAllFiles(HWND hDlg);
void RemoveSelectedQueueEntry(HWND hDlg);
void QueueDroppedFiles(HWND hDlg, HDROP hDrop);
