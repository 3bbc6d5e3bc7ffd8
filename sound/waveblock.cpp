// Waveform block playback: one block of samples handed to the waveform device as one header.
#include "sound/sound.h"

// Plays one block of samples through the waveform mapper. QueryWaveFormat asks whether the format
// is accepted, and OpenWaveDevice opens the device with the window as callback. SubmitWaveBlock
// then wraps the caller's locked data in a prepared header and writes it. An instance block
// reached through the header's dwUser carries all three handles, so ReleaseWaveBlock can free
// everything and close the device from the header alone. All functions here work on the one shared
// hWaveOut.
HWAVEOUT hWaveOut = 0;

// The header block holds our WAVEHDR, which is larger than the 32 bytes of a 16-bit one.
#define WAVE_HEADER_SIZE ((UINT)sizeof(WAVEHDR))
// Room for the three handles of WaveBlockInstance.
#define WAVE_INSTANCE_SIZE 32

static void ShowWaveError(HWND hwnd, LPCSTR lpszText)
{
  MessageBox(hwnd, lpszText, NULL, MB_OK | MB_ICONEXCLAMATION);
}

static void ReleaseLockedBlock(HGLOBAL hBlock)
{
  GlobalUnlock(hBlock);
  GlobalFree(hBlock);
}

int QueryWaveFormat(HWND hwnd, const WAVEFORMAT FAR* lpFormat)
{
  // With WAVE_FORMAT_QUERY nothing is opened, so a success leaves no device to close.
  if (waveOutOpen(&hWaveOut, WAVE_MAPPER, lpFormat, 0L, 0L, WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC) != 0) {
    ShowWaveError(hwnd, "The waveform device can't play this format.");
    return 1;
  }
  return 0;
}

int OpenWaveDevice(HWND hwnd, const WAVEFORMAT FAR* lpFormat)
{
  // CALLBACK_WINDOW sends the device's messages, among them the one for a finished block, to hwnd.
  if (waveOutOpen(&hWaveOut, WAVE_MAPPER, lpFormat, (DWORD)hwnd, 0L, CALLBACK_WINDOW | WAVE_ALLOWSYNC) != 0) {
    ShowWaveError(hwnd, "Failed to open waveform output device.");
    return 1;
  }
  return 0;
}

// Closes the device and shows the failure; the caller has released its blocks already.
static int FailSubmit(HWND hwnd, LPCSTR lpszText)
{
  waveOutClose(hWaveOut);
  ShowWaveError(hwnd, lpszText);
  return 1;
}

int SubmitWaveBlock(HWND hwnd, HGLOBAL hData, LPSTR lpData, DWORD dwLength, DWORD dwFlags, DWORD dwLoops)
{
  HGLOBAL hHeader = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, WAVE_HEADER_SIZE);
  if (hHeader == 0)
    return FailSubmit(hwnd, "Not enough memory for header.");

  LPWAVEHDR lpHeader = (LPWAVEHDR)GlobalLock(hHeader);
  if (lpHeader == NULL) {
    GlobalFree(hHeader);
    return FailSubmit(hwnd, "Failed to lock memory for header.");
  }

  HGLOBAL hInstance = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, WAVE_INSTANCE_SIZE);
  if (hInstance == 0) {
    ReleaseLockedBlock(hHeader);
    return FailSubmit(hwnd, "Not enough memory for instance data.");
  }

  WaveBlockInstance FAR* lpInstance = (WaveBlockInstance FAR*)GlobalLock(hInstance);
  if (lpInstance == NULL) {
    ReleaseLockedBlock(hHeader);
    GlobalFree(hInstance);
    return FailSubmit(hwnd, "Failed to lock memory for instance data.");
  }

  lpInstance->hSelf = hInstance;
  lpInstance->hHeader = hHeader;
  lpInstance->hData = hData;
  lpHeader->lpData = lpData;
  lpHeader->dwBufferLength = dwLength;
  // PlayWaveFile passes WHDR_BEGINLOOP | WHDR_ENDLOOP with dwWaveLoops, so this single block is
  // both first and last of the loop; DecodeVocFile passes 0 and 0, so it plays once.
  lpHeader->dwFlags = dwFlags;
  lpHeader->dwLoops = dwLoops;
  lpHeader->dwUser = (DWORD_PTR)lpInstance;

  if (waveOutPrepareHeader(hWaveOut, lpHeader, WAVE_HEADER_SIZE) != 0) {
    ReleaseLockedBlock(hHeader);
    ReleaseLockedBlock(hInstance);
    return FailSubmit(hwnd, "Unable to prepare wave header.");
  }

  if (waveOutWrite(hWaveOut, lpHeader, WAVE_HEADER_SIZE) != 0) {
    // A prepared header must be unprepared before its memory is freed.
    waveOutUnprepareHeader(hWaveOut, lpHeader, WAVE_HEADER_SIZE);
    ReleaseLockedBlock(hHeader);
    ReleaseLockedBlock(hInstance);
    return FailSubmit(hwnd, "Failed to write block to device");
  }
  return 0;
}

void ReleaseWaveBlock(HWAVEOUT hDevice, LPWAVEHDR lpHeader)
{
  waveOutUnprepareHeader(hDevice, lpHeader, WAVE_HEADER_SIZE);

  // All three handles are read before any block is freed, because the instance block holding them
  // is itself among those freed.
  WaveBlockInstance FAR* lpInstance = (WaveBlockInstance FAR*)lpHeader->dwUser;
  HGLOBAL hSelf = lpInstance->hSelf;
  HGLOBAL hHeader = lpInstance->hHeader;
  HGLOBAL hData = lpInstance->hData;

  ReleaseLockedBlock(hData);
  ReleaseLockedBlock(hHeader);
  ReleaseLockedBlock(hSelf);

  // The device is closed together with its block, so each open plays one submitted block.
  waveOutClose(hDevice);
}

MMRESULT WaveReset(void)
{
  return waveOutReset(hWaveOut);
}

MMRESULT WavePause(void)
{
  return waveOutPause(hWaveOut);
}

MMRESULT WaveRestart(void)
{
  return waveOutRestart(hWaveOut);
}
