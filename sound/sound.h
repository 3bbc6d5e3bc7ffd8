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
DWORD FileBytesLeft(HMMIO hmmio);

// Creative Voice file reader.
#pragma pack(push, 1)
typedef struct tagVocFileHeader {
  char szSignature[20];
  BYTE abFirstBlockOffset[2];
  BYTE abVersion[2];
  BYTE abCheckWord[2];
} VocFileHeader;

typedef struct tagVocBlockInfo {
  BYTE bType;
  BYTE abLength[3];
  BYTE abTimeConstant[2];
  BYTE bPack;
  BYTE bMode;
  DWORD dwDataLength;
  DWORD dwSampleRate;
} VocBlockInfo;
#pragma pack(pop)

// Results of ReadVocBlock.
#define VOC_END_OF_BLOCKS 0
#define VOC_SOUND_BLOCK 1
#define VOC_SKIPPED_BLOCK 2

extern HPSTR lpVocData;
extern DWORD dwVocDataSize;
extern DWORD dwVocDataOffset;
extern BOOL bVocCountingPass;
extern BOOL bVocCompressed;
extern BOOL bVocHeaderRead;

int PlayVocFile(HWND hwnd, LPSTR lpszName);
int ReadVocBlock(VocFileHeader NEAR* pHeader, VocBlockInfo NEAR* pBlock, HMMIO hmmio);
DWORD GetLE24(const BYTE FAR* lpBytes);
WORD GetLEValue(const BYTE FAR* lpBytes, int nCount);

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
