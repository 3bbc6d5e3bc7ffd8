// Multimedia file I/O: buffered reading of plain and RIFF files.
#include <mmsystem.h>

#include "host/task_resources.h"

namespace tl::mmsystem {
int openMmioFiles() { return 0; }
}  // namespace tl::mmsystem

HMMIO mmioOpen(LPSTR, LPMMIOINFO, DWORD) { return 0; }
MMRESULT mmioClose(HMMIO, UINT) { return MMSYSERR_INVALHANDLE; }
LONG mmioRead(HMMIO, HPSTR, LONG) { return -1; }
LONG mmioSeek(HMMIO, LONG, int) { return -1; }
MMRESULT mmioDescend(HMMIO, LPMMCKINFO, const MMCKINFO FAR*, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT mmioAscend(HMMIO, LPMMCKINFO, UINT) { return MMSYSERR_INVALHANDLE; }
