// MMSYSTEM: waveform output, multimedia file I/O with RIFF chunks, the Media Control Interface.
#pragma once

#include <cstdio>

#include "wintypes.h"

// Pointer-wide, so dwUser and reserved in WAVEHDR and mciSendCommand's dwParam2 can hold a 64-bit
// address.
typedef uintptr_t DWORD_PTR;  // a 32-bit field that may also carry an address
typedef DWORD FOURCC;
typedef UINT MMRESULT;
typedef HANDLE HWAVEOUT;
typedef HANDLE HMMIO;
typedef UINT MCIDEVICEID;
typedef DWORD MCIERROR;

// The first character goes in the lowest byte. For example, mmioFOURCC('R','I','F','F') is
// 0x46464952, and on a little-endian host its bytes lie in memory in the same order as in a RIFF
// file.
#define mmioFOURCC(c0, c1, c2, c3) \
  ((DWORD)(BYTE)(c0) | ((DWORD)(BYTE)(c1) << 8) | ((DWORD)(BYTE)(c2) << 16) | ((DWORD)(BYTE)(c3) << 24))

// Messages posted to a callback window.
#define MM_MCINOTIFY 0x3B9
// Posted to the window given as the waveOutOpen callback when CALLBACK_WINDOW is set.
#define MM_WOM_OPEN 0x3BB
#define MM_WOM_CLOSE 0x3BC
#define MM_WOM_DONE 0x3BD

// Results.
#define MMSYSERR_BASE 0
// MMSYSERR_ codes run from 0 to 11 and WAVERR_ codes from 32 to 35, so one MMRESULT can hold
// either kind without the two overlapping.
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_NOTENABLED 3
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_BADERRNUM 9
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#define WAVERR_BASE 32
#define WAVERR_BADFORMAT 32
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34
#define WAVERR_SYNC 35

// Waveform output.
#define WAVE_MAPPER ((UINT)-1)
// Combinable flags for waveOutOpen's dwFlags. The CALLBACK_ values lie in a higher word, so they
// can be ORed with WAVE_FORMAT_QUERY or WAVE_ALLOWSYNC.
#define WAVE_FORMAT_QUERY 0x0001
#define WAVE_ALLOWSYNC 0x0002
#define CALLBACK_NULL 0x00000000L
#define CALLBACK_WINDOW 0x00010000L
#define CALLBACK_TASK 0x00020000L
#define CALLBACK_FUNCTION 0x00030000L
// One bit each in WAVEHDR.dwFlags, so several can be set at once.
#define WHDR_DONE 0x00000001
#define WHDR_PREPARED 0x00000002
#define WHDR_BEGINLOOP 0x00000004
#define WHDR_ENDLOOP 0x00000008
#define WHDR_INQUEUE 0x00000010

#define WAVE_FORMAT_PCM 1

// Records read from files have fixed-width fields and no padding.
#pragma pack(push, 1)
typedef struct waveformat_tag {
  // With packing the record is 14 bytes (2+2+4+4+2). Without it the compiler would pad it to 16,
  // and wBitsPerSample in PCMWAVEFORMAT would move from offset 14 to 16.
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
} WAVEFORMAT, *LPWAVEFORMAT;

typedef struct pcmwaveformat_tag {
  WAVEFORMAT wf;
  // Comes right after the 14-byte wf, which makes PCMWAVEFORMAT 16 bytes.
  WORD wBitsPerSample;
} PCMWAVEFORMAT, *LPPCMWAVEFORMAT;
#pragma pack(pop)

// Address fields hold a whole pointer, so this record is larger than its 16-bit size of 32.
typedef struct wavehdr_tag {
  // Not packed. Pass sizeof(WAVEHDR) as uSize to the prepare, unprepare and write calls, since its
  // size depends on the host's pointer width.
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  struct wavehdr_tag FAR* lpNext;
  DWORD_PTR reserved;
} WAVEHDR, *LPWAVEHDR;

UINT waveOutGetNumDevs(void);
MMRESULT waveOutOpen(HWAVEOUT FAR* lphWaveOut, UINT uDeviceID, const WAVEFORMAT FAR* lpFormat, DWORD dwCallback,
                     DWORD dwCallbackInstance, DWORD dwFlags);
MMRESULT waveOutClose(HWAVEOUT hWaveOut);
MMRESULT waveOutPrepareHeader(HWAVEOUT hWaveOut, LPWAVEHDR lpWaveOutHdr, UINT uSize);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hWaveOut, LPWAVEHDR lpWaveOutHdr, UINT uSize);
MMRESULT waveOutWrite(HWAVEOUT hWaveOut, LPWAVEHDR lpWaveOutHdr, UINT uSize);
MMRESULT waveOutPause(HWAVEOUT hWaveOut);
MMRESULT waveOutRestart(HWAVEOUT hWaveOut);
MMRESULT waveOutReset(HWAVEOUT hWaveOut);

// Multimedia file I/O.
#define MMIO_READ 0x00000000L
#define MMIO_WRITE 0x00000001L
#define MMIO_READWRITE 0x00000002L
// MMIO_ALLOCBUF sits in a higher word than the access modes 0 to 2, so it can be ORed with one of
// them.
#define MMIO_ALLOCBUF 0x00010000L
#define MMIO_FINDCHUNK 0x0010
#define MMIO_FINDRIFF 0x0020
#define MMIO_FINDLIST 0x0040
// Same value as MMIO_FINDRIFF, so the call that takes the flag decides which of the two it means.
#define MMIO_CREATERIFF 0x0020
#define MMIO_DIRTY 0x10000000L
#define MMIO_DEFAULTBUFFER 8192
// MMIO errors run from 257 to 266, above every MMSYSERR_ code.
#define MMIOERR_BASE 256
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTCLOSE (MMIOERR_BASE + 4)
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTWRITE (MMIOERR_BASE + 6)
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 7)
#define MMIOERR_CANNOTEXPAND (MMIOERR_BASE + 8)
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 9)
#define MMIOERR_UNBUFFERED (MMIOERR_BASE + 10)
#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')

// cksize is the size of the chunk's data without its 8-byte id-and-size header. fccType holds the
// form or list type only for RIFF and LIST chunks.
typedef struct _MMCKINFO {
  FOURCC ckid;
  DWORD cksize;
  FOURCC fccType;
  DWORD dwDataOffset;
  DWORD dwFlags;
} MMCKINFO, *LPMMCKINFO;

// An incomplete type: only pointers to it can exist.
typedef struct _MMIOINFO MMIOINFO, *LPMMIOINFO;  // not used by the program; pass NULL

HMMIO mmioOpen(LPSTR szFilename, LPMMIOINFO lpmmioinfo, DWORD dwOpenFlags);
MMRESULT mmioClose(HMMIO hmmio, UINT wFlags);
LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch);  // bytes read, -1 on error; 32-bit counts
LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin);
MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO lpck, const MMCKINFO FAR* lpckParent, UINT wFlags);
// Pairs with mmioDescend on the same MMCKINFO, which carries the chunk's offset and size between
// the two calls.
MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO lpck, UINT wFlags);

// Media Control Interface.
#define MCI_OPEN 0x0803
#define MCI_CLOSE 0x0804
#define MCI_PLAY 0x0806
#define MCI_SEEK 0x0807
#define MCI_STOP 0x0808
#define MCI_PAUSE 0x0809
#define MCI_INFO 0x080A
#define MCI_STATUS 0x0814
#define MCI_RESUME 0x0855

// Bit flags for dwParam1 of mciSendCommand: one command may combine several, such as MCI_FROM |
// MCI_TO | MCI_NOTIFY.
#define MCI_NOTIFY 0x00000001L
#define MCI_WAIT 0x00000002L
#define MCI_FROM 0x00000004L
#define MCI_TO 0x00000008L
#define MCI_TRACK 0x00000010L
#define MCI_OPEN_SHAREABLE 0x00000100L
#define MCI_OPEN_ELEMENT 0x00000200L
#define MCI_OPEN_ALIAS 0x00000400L
#define MCI_OPEN_TYPE 0x00002000L
#define MCI_STATUS_ITEM 0x00000100L

#define MCI_STATUS_LENGTH 0x00000001L
#define MCI_STATUS_POSITION 0x00000002L
#define MCI_STATUS_NUMBER_OF_TRACKS 0x00000003L
#define MCI_STATUS_MODE 0x00000004L
#define MCI_STATUS_READY 0x00000007L
// These two share the value 0x4003, so the item's meaning depends on the type of the open device.
#define MCI_ANIM_STATUS_HWND 0x00004003L
#define MCI_SEQ_STATUS_PORT 0x00004003L

// Consecutive values from 524 to 530, returned in dwReturn for MCI_STATUS_MODE.
#define MCI_MODE_NOT_READY 524
#define MCI_MODE_STOP 525
#define MCI_MODE_PLAY 526
#define MCI_MODE_RECORD 527
#define MCI_MODE_SEEK 528
#define MCI_MODE_PAUSE 529
#define MCI_MODE_OPEN 530

// One bit per outcome.
#define MCI_NOTIFY_SUCCESSFUL 0x0001
#define MCI_NOTIFY_SUPERSEDED 0x0002
#define MCI_NOTIFY_ABORTED 0x0004
#define MCI_NOTIFY_FAILURE 0x0008

// Same base as MMIOERR_BASE, so the numbers overlap: MCIERR_INVALID_DEVICE_ID and
// MMIOERR_FILENOTFOUND are both 257. The function that returned a code decides which one it is.
#define MCIERR_BASE 256
#define MCIERR_INVALID_DEVICE_ID (MCIERR_BASE + 1)
#define MCIERR_UNRECOGNIZED_KEYWORD (MCIERR_BASE + 3)
#define MCIERR_UNRECOGNIZED_COMMAND (MCIERR_BASE + 5)
#define MCIERR_HARDWARE (MCIERR_BASE + 6)
#define MCIERR_INVALID_DEVICE_NAME (MCIERR_BASE + 7)
#define MCIERR_OUT_OF_MEMORY (MCIERR_BASE + 8)
#define MCIERR_DEVICE_OPEN (MCIERR_BASE + 9)
#define MCIERR_CANNOT_LOAD_DRIVER (MCIERR_BASE + 10)
#define MCIERR_MISSING_COMMAND_STRING (MCIERR_BASE + 11)
#define MCIERR_BAD_INTEGER (MCIERR_BASE + 14)
#define MCIERR_UNSUPPORTED_FUNCTION (MCIERR_BASE + 18)
#define MCIERR_FILE_NOT_FOUND (MCIERR_BASE + 19)
#define MCIERR_DEVICE_NOT_READY (MCIERR_BASE + 20)
#define MCIERR_INTERNAL (MCIERR_BASE + 21)
#define MCIERR_DRIVER (MCIERR_BASE + 22)
#define MCIERR_CANNOT_USE_ALL (MCIERR_BASE + 23)
#define MCIERR_EXTENSION_NOT_FOUND (MCIERR_BASE + 25)
#define MCIERR_FLAGS_NOT_COMPATIBLE (MCIERR_BASE + 28)
#define MCIERR_FILE_NOT_SAVED (MCIERR_BASE + 30)
#define MCIERR_DEVICE_TYPE_REQUIRED (MCIERR_BASE + 31)
#define MCIERR_DEVICE_LOCKED (MCIERR_BASE + 32)
#define MCIERR_INVALID_FILE (MCIERR_BASE + 40)
#define MCIERR_NULL_PARAMETER_BLOCK (MCIERR_BASE + 41)
#define MCIERR_UNNAMED_RESOURCE (MCIERR_BASE + 42)
#define MCIERR_UNSUPPORTED_ITEM (MCIERR_BASE + 46)  // our own numbering above this point
// These run from 456 to 458, far above the other MCIERR_ values, so they cannot collide with them.
#define MCIERR_NO_SOUNDFONT (MCIERR_BASE + 200)
#define MCIERR_DECODE_FAILED (MCIERR_BASE + 201)
#define MCIERR_NO_AUDIO_OUTPUT (MCIERR_BASE + 202)

typedef struct tagMCI_GENERIC_PARMS {
  // Every MCI_*_PARMS record begins with dwCallback, so any of them can be read through
  // MCI_GENERIC_PARMS.
  DWORD dwCallback;
} MCI_GENERIC_PARMS, *LPMCI_GENERIC_PARMS;

typedef struct tagMCI_OPEN_PARMS {
  DWORD dwCallback;
  // Filled in by MCI_OPEN; later commands address the device by this ID.
  MCIDEVICEID wDeviceID;
  LPCSTR lpstrDeviceType;
  LPCSTR lpstrElementName;
  LPCSTR lpstrAlias;
} MCI_OPEN_PARMS, *LPMCI_OPEN_PARMS;

typedef struct tagMCI_PLAY_PARMS {
  DWORD dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
} MCI_PLAY_PARMS, *LPMCI_PLAY_PARMS;

typedef struct tagMCI_STATUS_PARMS {
  DWORD dwCallback;
  // Where MCI_STATUS puts the value asked for in dwItem. dwTrack is read only with MCI_TRACK.
  DWORD dwReturn;
  DWORD dwItem;
  DWORD dwTrack;
} MCI_STATUS_PARMS, *LPMCI_STATUS_PARMS;

// dwParam2 carries the address of the command's parameter block.
MCIERROR mciSendCommand(MCIDEVICEID wDeviceID, UINT uMessage, DWORD dwParam1, DWORD_PTR dwParam2);
BOOL mciGetErrorString(MCIERROR dwError, LPSTR lpstrBuffer, UINT uLength);
