// Waveform output: the device handles the program sees.
#include <mmsystem.h>

#include "host/task_resources.h"

namespace tl::mmsystem {
int openWaveDevices() { return 0; }
}  // namespace tl::mmsystem

UINT waveOutGetNumDevs(void) { return 0; }
MMRESULT waveOutOpen(HWAVEOUT FAR*, UINT, const WAVEFORMAT FAR*, DWORD, DWORD, DWORD) { return MMSYSERR_NODRIVER; }
MMRESULT waveOutClose(HWAVEOUT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutPrepareHeader(HWAVEOUT, LPWAVEHDR, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutUnprepareHeader(HWAVEOUT, LPWAVEHDR, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutWrite(HWAVEOUT, LPWAVEHDR, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutPause(HWAVEOUT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutRestart(HWAVEOUT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutReset(HWAVEOUT) { return MMSYSERR_INVALHANDLE; }
