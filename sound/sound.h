// Sound output: waveform blocks, the WAVE and Creative Voice readers, MCI playback.
#pragma once

#include <windows.h>
#include <mmsystem.h>

// Waveform block playback.
typedef struct tagWaveBlockInstance {
  HGLOBAL hSelf;
  HGLOBAL hHeader;
  HGLOBAL hData;
} WaveBlockInstance;

extern HWAVEOUT hWaveOut;

int QueryWaveFormat(HWND hwnd, const WAVEFORMAT FAR* lpFormat);
int OpenWaveDevice(HWND hwnd, const WAVEFORMAT FAR* lpFormat);
int SubmitWaveBlock(HWND hwnd, HGLOBAL hData, LPSTR lpData, DWORD dwLength, DWORD dwFlags, DWORD dwLoops);
void ReleaseWaveBlock(HWAVEOUT hDevice, LPWAVEHDR lpHeader);
MMRESULT WaveReset(void);
MMRESULT WavePause(void);
MMRESULT WaveRestart(void);

// WAVE file reader.
int PlayWaveFile(LPSTR lpszName, HWND hwnd);

// Creative Voice file reader.
int PlayVocFile(HWND hwnd, LPSTR lpszName);
extern HGLOBAL hLastGlobalBlock;
void NEAR* AllocLocalBlock(HWND hwnd, UINT uSize);
void FreeLocalBlock(void NEAR* pBlock);
void FAR* AllocGlobalBlock(HWND hwnd, DWORD dwSize);
void FreeGlobalBlock(void FAR* lpBlock);

// MCI playback.
extern UINT wMciDeviceID;
extern MCI_PLAY_PARMS MciPlayParms;
int PlayMciFile(HWND hwnd, LPSTR lpszName);
void ShowMciError(HWND hwnd, DWORD dwError);
void MciStop(void);
void MciPause(void);
void MciResume(void);
// The MCI completion test: TRUE when the device has stopped and was closed.
BOOL MciDeviceFinished(LPARAM lParam);
