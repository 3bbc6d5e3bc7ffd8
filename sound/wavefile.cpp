// The WAVE file reader: the RIFF chunks of one file into one waveform block.
#include "sound/sound.h"
#include "player/player.h"

#define FOURCC_WAVE mmioFOURCC('W', 'A', 'V', 'E')
#define FOURCC_FMT mmioFOURCC('f', 'm', 't', ' ')
#define FOURCC_DATA mmioFOURCC('d', 'a', 't', 'a')

static int FailWaveFile(HWND hwnd, LPCSTR lpszText, BOOL bBeep)
{
  if (bBeep)
    MessageBeep(MB_ICONEXCLAMATION);
  MessageBox(hwnd, lpszText, NULL, MB_OK | MB_ICONEXCLAMATION);
  return 1;
}

// The device reads a whole WAVEFORMAT (PCMWAVEFORMAT for PCM) from the format block;
// a chunk shorter than that is refused before the device sees it.
static BOOL FormatChunkComplete(const BYTE NEAR* pFormat, DWORD dwSize)
{
  if (dwSize < sizeof(WAVEFORMAT))
    return FALSE;
  WORD wFormatTag = (WORD)(pFormat[0] | (pFormat[1] << 8));
  return wFormatTag != WAVE_FORMAT_PCM || dwSize >= sizeof(PCMWAVEFORMAT);
}

// Bytes from the current position to the end of the file; the position is kept.
DWORD FileBytesLeft(HMMIO hmmio)
{
  LONG lHere = mmioSeek(hmmio, 0L, SEEK_CUR);
  LONG lEnd = mmioSeek(hmmio, 0L, SEEK_END);
  mmioSeek(hmmio, lHere, SEEK_SET);
  if (lHere < 0 || lEnd < lHere)
    return 0;
  return (DWORD)(lEnd - lHere);
}

static void ReleaseFormatBlock(HLOCAL hFormat)
{
  LocalUnlock(hFormat);
  LocalFree(hFormat);
}

int PlayWaveFile(LPSTR lpszName, HWND hwnd)
{
  MMCKINFO ckRiff;
  MMCKINFO ckSub;

  HMMIO hmmio = mmioOpen(lpszName, NULL, MMIO_ALLOCBUF | MMIO_READ);
  if (hmmio == 0)
    return FailWaveFile(hwnd, "Failed to open file.", TRUE);

  ckRiff.fccType = FOURCC_WAVE;
  if (mmioDescend(hmmio, &ckRiff, NULL, MMIO_FINDRIFF) != 0) {
    mmioClose(hmmio, 0);
    return FailWaveFile(hwnd, "This is not a WAVE file.", TRUE);
  }

  ckSub.ckid = FOURCC_FMT;
  if (mmioDescend(hmmio, &ckSub, &ckRiff, MMIO_FINDCHUNK) != 0) {
    mmioClose(hmmio, 0);
    return FailWaveFile(hwnd, "WAVE file is corrupted.", FALSE);
  }

  // The local heap holds blocks below 64 KB only.
  DWORD dwFormatSize = ckSub.cksize;
  HLOCAL hFormat = dwFormatSize >= 0x10000L ? 0 : LocalAlloc(LMEM_MOVEABLE, (UINT)dwFormatSize);
  if (hFormat == 0) {
    mmioClose(hmmio, 0);
    return FailWaveFile(hwnd, "Out of memory.", TRUE);
  }

  BYTE NEAR* pFormat = (BYTE NEAR*)LocalLock(hFormat);
  if (pFormat == NULL) {
    LocalFree(hFormat);
    mmioClose(hmmio, 0);
    return FailWaveFile(hwnd, "Failed to lock memory for format chunk.", FALSE);
  }

  if (mmioRead(hmmio, (HPSTR)pFormat, (LONG)dwFormatSize) != (LONG)dwFormatSize) {
    ReleaseFormatBlock(hFormat);
    mmioClose(hmmio, 0);
    return FailWaveFile(hwnd, "Failed to read format chunk.", FALSE);
  }

  if (!FormatChunkComplete(pFormat, dwFormatSize)) {
    ReleaseFormatBlock(hFormat);
    mmioClose(hmmio, 0);
    return FailWaveFile(hwnd, "WAVE file is corrupted.", FALSE);
  }

  if (QueryWaveFormat(hwnd, (const WAVEFORMAT FAR*)pFormat) != 0) {
    ReleaseFormatBlock(hFormat);
    mmioClose(hmmio, 0);
    return 1;
  }

  mmioAscend(hmmio, &ckSub, 0);

  ckSub.ckid = FOURCC_DATA;
  if (mmioDescend(hmmio, &ckSub, &ckRiff, MMIO_FINDCHUNK) != 0) {
    ReleaseFormatBlock(hFormat);
    mmioClose(hmmio, 0);
    return FailWaveFile(hwnd, "WAVE file has no data chunk.", FALSE);
  }

  DWORD dwDataSize = ckSub.cksize;
  if (dwDataSize == 0) {
    ReleaseFormatBlock(hFormat);
    mmioClose(hmmio, 0);
    return FailWaveFile(hwnd, "The data chunk has no data.", FALSE);
  }

  if (OpenWaveDevice(hwnd, (const WAVEFORMAT FAR*)pFormat) != 0) {
    ReleaseFormatBlock(hFormat);
    mmioClose(hmmio, 0);
    return 1;
  }

  ReleaseFormatBlock(hFormat);

  // A chunk that claims more than the file holds cannot be read whole; it is refused
  // before memory of that size is taken.
  if (dwDataSize > FileBytesLeft(hmmio)) {
    waveOutClose(hWaveOut);
    mmioClose(hmmio, 0);
    return FailWaveFile(hwnd, "Failed to read data chunk.", FALSE);
  }

  HGLOBAL hData = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, dwDataSize);
  if (hData == 0) {
    waveOutClose(hWaveOut);
    mmioClose(hmmio, 0);
    return FailWaveFile(hwnd, "Out of memory.", FALSE);
  }

  HPSTR lpData = (HPSTR)GlobalLock(hData);
  if (lpData == NULL) {
    GlobalFree(hData);
    waveOutClose(hWaveOut);
    mmioClose(hmmio, 0);
    return FailWaveFile(hwnd, "Failed to lock memory for data chunk.", FALSE);
  }

  if (mmioRead(hmmio, lpData, (LONG)dwDataSize) != (LONG)dwDataSize) {
    GlobalUnlock(hData);
    GlobalFree(hData);
    waveOutClose(hWaveOut);
    mmioClose(hmmio, 0);
    return FailWaveFile(hwnd, "Failed to read data chunk.", FALSE);
  }

  mmioClose(hmmio, 0);

  if (SubmitWaveBlock(hwnd, hData, lpData, dwDataSize, WHDR_BEGINLOOP | WHDR_ENDLOOP, dwWaveLoops) != 0) {
    GlobalUnlock(hData);
    GlobalFree(hData);
    return 1;
  }
  return 0;
}
