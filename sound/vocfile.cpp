// The Creative Voice file reader: the 8-bit PCM samples of every sound block, in file
// order, gathered into one waveform block in two passes over the block list.
#include "sound/sound.h"

#define VOC_HEADER_SIZE 26

HPSTR lpVocData = NULL;
DWORD dwVocDataSize = 0;
DWORD dwVocDataOffset = 0;
BOOL bVocCountingPass = FALSE;
BOOL bVocCompressed = FALSE;
BOOL bVocHeaderRead = FALSE;

DWORD GetLE24(const BYTE FAR* lpBytes)
{
  return (DWORD)lpBytes[0] + 256 * (DWORD)lpBytes[1] + 65536 * (DWORD)lpBytes[2];
}

WORD GetLEValue(const BYTE FAR* lpBytes, int nCount)
{
  if (nCount == 1)
    return lpBytes[0];
  return (WORD)(lpBytes[0] + 256 * lpBytes[1]);
}

static BOOL ReadVocBytes(HMMIO hmmio, void FAR* lpDest, LONG lCount)
{
  return mmioRead(hmmio, (HPSTR)lpDest, lCount) == lCount;
}

// A length field of 0 or 1 leaves no room for the time constant and pack bytes: no samples.
static DWORD SoundDataLength(const BYTE NEAR* abLength)
{
  DWORD dwLength = GetLE24(abLength);
  return dwLength >= 2 ? dwLength - 2 : 0;
}

// The samples of a sound block: counted and passed over in the first pass and for
// compressed blocks, read into their place in the data block in the second.
static int HandleVocSamples(VocBlockInfo NEAR* pBlock, HMMIO hmmio)
{
  if (pBlock->bPack != 0)
    bVocCompressed = TRUE;

  // A block cut short by the end of the file has only the samples that are there,
  // in both passes alike.
  DWORD dwLeft = FileBytesLeft(hmmio);
  if (pBlock->dwDataLength > dwLeft)
    pBlock->dwDataLength = dwLeft;

  if (pBlock->dwDataLength == 0)
    return VOC_SOUND_BLOCK;

  if (bVocCountingPass || pBlock->bPack != 0) {
    if (pBlock->bPack == 0)
      dwVocDataSize += pBlock->dwDataLength;
    mmioSeek(hmmio, (LONG)pBlock->dwDataLength, SEEK_CUR);
    return VOC_SOUND_BLOCK;
  }

  // The second pass never stores more than the first pass counted.
  DWORD dwWanted = pBlock->dwDataLength;
  if (dwWanted > dwVocDataSize - dwVocDataOffset)
    return VOC_END_OF_BLOCKS;
  LONG lRead = mmioRead(hmmio, lpVocData + dwVocDataOffset, (LONG)dwWanted);
  if (lRead > 0)
    dwVocDataOffset += (DWORD)lRead;
  if (lRead != (LONG)dwWanted)
    return VOC_END_OF_BLOCKS;
  return VOC_SOUND_BLOCK;
}

int ReadVocBlock(VocFileHeader NEAR* pHeader, VocBlockInfo NEAR* pBlock, HMMIO hmmio)
{
  BYTE abBody[4];
  BYTE bScratch;

  // The end of the file, wherever it falls, ends the block list.
  if (!bVocHeaderRead) {
    if (!ReadVocBytes(hmmio, pHeader, VOC_HEADER_SIZE))
      return VOC_END_OF_BLOCKS;
    bVocHeaderRead = TRUE;
  }

  if (!ReadVocBytes(hmmio, &pBlock->bType, 1))
    return VOC_END_OF_BLOCKS;

  switch (pBlock->bType) {
    case 0:
      return VOC_END_OF_BLOCKS;

    case 1:
      if (!ReadVocBytes(hmmio, pBlock->abLength, 3) || !ReadVocBytes(hmmio, &pBlock->abTimeConstant[0], 1) ||
          !ReadVocBytes(hmmio, &pBlock->bPack, 1))
        return VOC_END_OF_BLOCKS;
      pBlock->dwDataLength = SoundDataLength(pBlock->abLength);
      pBlock->dwSampleRate = (DWORD)(1000000L / (256 - GetLEValue(pBlock->abTimeConstant, 1)));
      pBlock->bMode = 0;
      return HandleVocSamples(pBlock, hmmio);

    case 2:
      if (!ReadVocBytes(hmmio, pBlock->abLength, 3))
        return VOC_END_OF_BLOCKS;
      pBlock->dwDataLength = GetLE24(pBlock->abLength);
      return HandleVocSamples(pBlock, hmmio);

    case 8: {
      // The Extended block gives rate and channels; the Sound Data block behind it
      // gives length and pack.
      if (!ReadVocBytes(hmmio, pBlock->abLength, 3) || !ReadVocBytes(hmmio, abBody, 4))
        return VOC_END_OF_BLOCKS;
      pBlock->abTimeConstant[0] = abBody[0];
      pBlock->abTimeConstant[1] = abBody[1];
      pBlock->bPack = abBody[2];
      pBlock->bMode = abBody[3];
      DWORD dwTimeConstant = GetLEValue(pBlock->abTimeConstant, 2);
      pBlock->dwSampleRate = (DWORD)((256000000L / (65536L - dwTimeConstant)) / ((DWORD)pBlock->bMode + 1));
      if (!ReadVocBytes(hmmio, &bScratch, 1) || !ReadVocBytes(hmmio, pBlock->abLength, 3) ||
          !ReadVocBytes(hmmio, &pBlock->abTimeConstant[0], 1) || !ReadVocBytes(hmmio, &pBlock->bPack, 1))
        return VOC_END_OF_BLOCKS;
      pBlock->dwDataLength = SoundDataLength(pBlock->abLength);
      return HandleVocSamples(pBlock, hmmio);
    }

    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9: {
      if (!ReadVocBytes(hmmio, pBlock->abLength, 3))
        return VOC_END_OF_BLOCKS;
      DWORD dwLength = GetLE24(pBlock->abLength);
      for (DWORD dwCount = 0; dwCount < dwLength; dwCount++) {
        if (!ReadVocBytes(hmmio, &bScratch, 1))
          return VOC_END_OF_BLOCKS;
      }
      return VOC_SKIPPED_BLOCK;
    }

    default:
      return VOC_END_OF_BLOCKS;
  }
}

static void ShowVocError(HWND hwnd, LPCSTR lpszText)
{
  MessageBox(hwnd, lpszText, NULL, MB_OK | MB_ICONEXCLAMATION);
}

static void TakeVocFormat(PCMWAVEFORMAT NEAR* pFormat, const VocBlockInfo NEAR* pBlock)
{
  pFormat->wf.wFormatTag = WAVE_FORMAT_PCM;
  pFormat->wf.nChannels = (WORD)(pBlock->bMode + 1);
  pFormat->wf.nSamplesPerSec = pBlock->dwSampleRate;
  pFormat->wf.nAvgBytesPerSec = (DWORD)pFormat->wf.nChannels * pFormat->wf.nSamplesPerSec * 8 / 8;
  pFormat->wf.nBlockAlign = (WORD)(pFormat->wf.nChannels * 8 / 8);
  pFormat->wBitsPerSample = 8;
}

// Both passes and the hand-over to the waveform device; 0 when the block is playing.
static int DecodeVocFile(HWND hwnd, HMMIO hmmio, VocFileHeader NEAR* pHeader, VocBlockInfo NEAR* pBlock,
                         PCMWAVEFORMAT NEAR* pFormat)
{
  BOOL bFormatTaken = FALSE;
  int nBlock;

  bVocCountingPass = TRUE;
  bVocHeaderRead = FALSE;
  pBlock->bPack = 0;
  while (ReadVocBlock(pHeader, pBlock, hmmio) != VOC_END_OF_BLOCKS)
    ;

  if (dwVocDataSize == 0) {
    ShowVocError(hwnd, bVocCompressed ? "Cannot access compressed .voc file" : "Cannot access corrupt .voc file");
    return 1;
  }

  bVocCountingPass = FALSE;
  dwVocDataOffset = 0;
  bVocHeaderRead = FALSE;
  pBlock->bPack = 0;

  lpVocData = (HPSTR)AllocGlobalBlock(hwnd, dwVocDataSize);
  if (lpVocData == NULL)
    return 1;

  mmioSeek(hmmio, 0L, SEEK_SET);
  while ((nBlock = ReadVocBlock(pHeader, pBlock, hmmio)) != VOC_END_OF_BLOCKS) {
    if (nBlock == VOC_SOUND_BLOCK && !bFormatTaken && pBlock->bPack == 0 &&
        (pBlock->bType == 1 || pBlock->bType == 8)) {
      TakeVocFormat(pFormat, pBlock);
      bFormatTaken = TRUE;
    }
  }

  // Samples only in Sound Continue blocks have no format, and a file that changed or
  // failed to read between the passes has a gap: neither can play.
  if (!bFormatTaken || dwVocDataOffset != dwVocDataSize) {
    ShowVocError(hwnd, "Cannot access corrupt .voc file");
    return 1;
  }

  if (QueryWaveFormat(hwnd, (const WAVEFORMAT FAR*)pFormat) != 0)
    return 1;
  if (OpenWaveDevice(hwnd, (const WAVEFORMAT FAR*)pFormat) != 0)
    return 1;
  if (SubmitWaveBlock(hwnd, hLastGlobalBlock, lpVocData, dwVocDataSize, 0L, 0L) != 0)
    return 1;
  return 0;
}

int PlayVocFile(HWND hwnd, LPSTR lpszName)
{
  VocFileHeader NEAR* pHeader = (VocFileHeader NEAR*)AllocLocalBlock(hwnd, VOC_HEADER_SIZE);
  VocBlockInfo NEAR* pBlock = (VocBlockInfo NEAR*)AllocLocalBlock(hwnd, sizeof(VocBlockInfo));
  PCMWAVEFORMAT NEAR* pFormat = (PCMWAVEFORMAT NEAR*)AllocLocalBlock(hwnd, sizeof(PCMWAVEFORMAT));
  if (pHeader == NULL || pBlock == NULL || pFormat == NULL) {
    if (pHeader != NULL)
      FreeLocalBlock(pHeader);
    if (pBlock != NULL)
      FreeLocalBlock(pBlock);
    if (pFormat != NULL)
      FreeLocalBlock(pFormat);
    return 1;
  }

  lpVocData = NULL;
  dwVocDataSize = 0;
  bVocCompressed = FALSE;

  int nResult = 1;
  HMMIO hmmio = mmioOpen(lpszName, NULL, MMIO_READ | MMIO_ALLOCBUF);
  if (hmmio != 0)
    nResult = DecodeVocFile(hwnd, hmmio, pHeader, pBlock, pFormat);

  if (hmmio != 0)
    mmioClose(hmmio, 0);
  FreeLocalBlock(pHeader);
  FreeLocalBlock(pBlock);
  FreeLocalBlock(pFormat);
  if (nResult != 0 && lpVocData != NULL)
    FreeGlobalBlock(lpVocData);
  return nResult;
}
