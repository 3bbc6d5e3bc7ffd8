// Waveform output: the device handles the program sees, reached through the wave mapper.
#include <algorithm>
#include <cstring>
#include <memory>

#include <windows.h>
#include <mmsystem.h>

#include "base/handle_table.h"
#include "audio/audio_mixer.h"
#include "runtime/event_log.h"
#include "runtime/fault_injection.h"
#include "mmsystem/mci.h"
#include "mapper_format.h"
#include "wave_device.h"
#include "wave_out_sized.h"

namespace tl::mmsystem {
namespace {

// The open devices; only the program's thread opens and closes them (the mixer holds its own
// reference to each).
base::HandleTable<std::shared_ptr<WaveDevice>>& devices() {
  // As a function-local static, the table is built on first use, so it exists before any device is
  // opened, whatever the order of static initialization.
  static base::HandleTable<std::shared_ptr<WaveDevice>> table;
  return table;
}

// Null when the handle is not in the table. The table keeps ownership, so the pointer is good only
// while the device stays registered.
WaveDevice* findDevice(HWAVEOUT handle) {
  std::shared_ptr<WaveDevice>* device = devices().find(handle);
  return device ? device->get() : nullptr;
}

// How many bytes of format record the caller gave: the size of the local block the record
// starts (the WAVE reader passes its format block), else the size its tag needs, as the caller
// vouches for a record of its own.
size_t formatRecordBytes(const WAVEFORMAT* format) {
  // LocalHandle maps a pointer inside a local block back to that block's handle. Zero means the
  // record lies in no local block. LocalSize is the size of the whole block, which may be larger
  // than the record.
  HLOCAL block = LocalHandle(const_cast<WAVEFORMAT*>(format));
  if (block != 0) return LocalSize(block);
  return kFormatRecordTrustCaller;
}

void logOpen(const WAVEFORMAT* record, size_t bytes) {
  PCMWAVEFORMAT pcm{};
  // Copies at most one PCMWAVEFORMAT into a zeroed record, so a shorter record logs bits as 0
  // instead of being read past the bytes the caller gave.
  std::memcpy(&pcm, record, std::min(bytes, sizeof pcm));
  runtime::logEvent({{"event", "wave-open"},
                     {"tag", pcm.wf.wFormatTag},
                     {"channels", pcm.wf.nChannels},
                     {"rate", pcm.wf.nSamplesPerSec},
                     {"avgbytes", pcm.wf.nAvgBytesPerSec},
                     {"align", pcm.wf.nBlockAlign},
                     {"bits", pcm.wBitsPerSample}});
}

bool headerUsable(LPWAVEHDR header, UINT size) {
  // A zero-length block may have a null lpData. Any other block must point at its data.
  return header && size >= sizeof(WAVEHDR) && (header->lpData || header->dwBufferLength == 0);
}

}  // namespace

int openWaveDevices() { return static_cast<int>(devices().size()); }

// Takes the length from the first device the table visits that has anything queued. A device with
// an empty queue returns none and is passed over.
std::optional<int64_t> queuedWaveLengthUs() {
  std::optional<int64_t> length;
  devices().forEach([&length](auto, const std::shared_ptr<WaveDevice>& device) {
    if (!length) length = device->queuedLengthUs();
  });
  return length;
}

// Picks its device by the same rule as queuedWaveLengthUs, since positionUs also returns none only
// for an empty queue.
std::optional<int64_t> queuedWavePositionUs() {
  std::optional<int64_t> position;
  devices().forEach([&position](auto, const std::shared_ptr<WaveDevice>& device) {
    if (!position) position = device->positionUs();
  });
  return position;
}

// Stops at the first device whose seek succeeds. A device with no unplayed block, or whose block
// ended meanwhile, returns false and the next one is tried.
bool seekQueuedWave(int64_t positionUs) {
  bool moved = false;
  devices().forEach([&moved, positionUs](auto, const std::shared_ptr<WaveDevice>& device) {
    if (!moved) moved = device->seekTo(positionUs);
  });
  return moved;
}

bool queuedWaveCanSeek() {
  bool can = false;
  // Once can is true, the || skips hasBlocks on the remaining devices.
  devices().forEach([&can](auto, const std::shared_ptr<WaveDevice>& device) { can = can || device->hasBlocks(); });
  return can;
}

// Nothing is allocated or registered until the format is accepted. A WAVE_FORMAT_QUERY call stops
// after the format check and needs no handle pointer.
MMRESULT waveOutOpenSized(HWAVEOUT* handleOut, UINT deviceId, const WAVEFORMAT* format, size_t formatBytes,
                          DWORD callback, DWORD flags) {
  if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  if (!format) return MMSYSERR_INVALPARAM;
  const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
  const DWORD callbackKind = flags & (CALLBACK_WINDOW | CALLBACK_TASK | CALLBACK_FUNCTION);
  // Nothing of the program is ever called from the audio thread: only window callbacks exist.
  if (callbackKind != CALLBACK_NULL && callbackKind != CALLBACK_WINDOW) return MMSYSERR_INVALFLAG;
  if (!query && !handleOut) return MMSYSERR_INVALPARAM;
  // An injected failure returns before any state changes.
  if (runtime::injectFault("waveOutOpen")) return MMSYSERR_ALLOCATED;
  // The sentinel becomes the byte count that the record's tag needs, so readWaveFormat and logOpen
  // always get a real length.
  if (formatBytes == kFormatRecordTrustCaller) formatBytes = formatRecordBytesNeeded(format);
  std::optional<WaveFormatInfo> info = readWaveFormat(format, formatBytes);
  if (!info) return WAVERR_BADFORMAT;
  if (query) return MMSYSERR_NOERROR;
  if (!audio::audioOutputOpen()) return MMSYSERR_NODRIVER;
  // A window callback carries the HWND in the low word of callback. Any other kind leaves window
  // 0, so the device's notifications are logged and never posted.
  const HWND window = callbackKind == CALLBACK_WINDOW ? LOWORD(callback) : 0;
  std::shared_ptr<WaveDevice> device;
  // The factory gets the handle the table chose, so the device is built knowing its own handle.
  // device is captured so the mixer can be given it after insertion.
  const HWAVEOUT handle = devices().emplace([&](HWAVEOUT fresh) {
    device = std::make_shared<WaveDevice>(fresh, window, *info);
    return device;
  });
  if (handle == 0) return MMSYSERR_ALLOCATED;  // every handle is in use
  audio::audioMixer().addSource(device);
  *handleOut = handle;
  logOpen(format, formatBytes);
  // MM_WOM_OPEN goes out as a batch of one, after the device is already in the mixer.
  device->notify(MM_WOM_OPEN, nullptr);
  return MMSYSERR_NOERROR;
}

}  // namespace tl::mmsystem

using tl::mmsystem::findDevice;
using tl::mmsystem::headerUsable;

// One device exists while audio output is open and none otherwise. waveOutOpenSized accepts ID 0
// or WAVE_MAPPER for it.
UINT waveOutGetNumDevs(void) { return tl::audio::audioOutputOpen() ? 1 : 0; }

MMRESULT waveOutOpen(HWAVEOUT FAR* lphWaveOut, UINT uDeviceID, const WAVEFORMAT FAR* lpFormat, DWORD dwCallback, DWORD,
                     DWORD dwFlags) {
  if (!lpFormat) return MMSYSERR_INVALPARAM;
  return tl::mmsystem::waveOutOpenSized(lphWaveOut, uDeviceID, lpFormat, tl::mmsystem::formatRecordBytes(lpFormat),
                                        dwCallback, dwFlags);
}

MMRESULT waveOutClose(HWAVEOUT hWaveOut) {
  tl::mmsystem::WaveDevice* found = findDevice(hWaveOut);
  if (!found) return MMSYSERR_INVALHANDLE;
  // Only unplayed blocks refuse the close. Played blocks still waiting to be freed do not count.
  if (found->hasBlocks()) return WAVERR_STILLPLAYING;
  // take hands back the shared_ptr and removes the entry. This keeps the device alive after the
  // mixer drops it, so MM_WOM_CLOSE can still use its handle and window.
  std::shared_ptr<tl::mmsystem::WaveDevice> device = *tl::mmsystem::devices().take(hWaveOut);
  tl::audio::audioMixer().removeSource(device.get());
  tl::runtime::logEvent({{"event", "wave-close"}});
  device->notify(MM_WOM_CLOSE, nullptr);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hWaveOut, LPWAVEHDR lpWaveOutHdr, UINT uSize) {
  if (!findDevice(hWaveOut)) return MMSYSERR_INVALHANDLE;
  if (!headerUsable(lpWaveOutHdr, uSize)) return MMSYSERR_INVALPARAM;
  // WHDR_INQUEUE is set by write and cleared when the block is handed back as done. Until then the
  // header cannot be prepared again or unprepared.
  if (lpWaveOutHdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  if (tl::runtime::injectFault("waveOutPrepareHeader")) return MMSYSERR_NOMEM;
  lpWaveOutHdr->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hWaveOut, LPWAVEHDR lpWaveOutHdr, UINT uSize) {
  if (!findDevice(hWaveOut)) return MMSYSERR_INVALHANDLE;
  // Unprepare does not look at lpData, so only the pointer and size are checked.
  if (!lpWaveOutHdr || uSize < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (lpWaveOutHdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  lpWaveOutHdr->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hWaveOut, LPWAVEHDR lpWaveOutHdr, UINT uSize) {
  tl::mmsystem::WaveDevice* device = findDevice(hWaveOut);
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!headerUsable(lpWaveOutHdr, uSize)) return MMSYSERR_INVALPARAM;
  if (!(lpWaveOutHdr->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (lpWaveOutHdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  if (tl::runtime::injectFault("waveOutWrite")) return MMSYSERR_NOMEM;
  // Only the caller's own flags are logged. DONE, PREPARED and INQUEUE are masked off because this
  // layer sets them.
  tl::runtime::logEvent({{"event", "wave-write"},
                         {"bytes", lpWaveOutHdr->dwBufferLength},
                         {"flags", lpWaveOutHdr->dwFlags & ~(WHDR_DONE | WHDR_PREPARED | WHDR_INQUEUE)},
                         {"loops", lpWaveOutHdr->dwLoops}});
  // The device keeps the header pointer, so the header must stay valid until its MM_WOM_DONE hands
  // it back.
  device->write(lpWaveOutHdr);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT hWaveOut) {
  tl::mmsystem::WaveDevice* device = findDevice(hWaveOut);
  if (!device) return MMSYSERR_INVALHANDLE;
  tl::runtime::logEvent({{"event", "wave-pause"}});
  // While paused, render produces nothing from this device, but the blocks keep their queue places
  // and positions.
  device->pause();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT hWaveOut) {
  tl::mmsystem::WaveDevice* device = findDevice(hWaveOut);
  if (!device) return MMSYSERR_INVALHANDLE;
  tl::runtime::logEvent({{"event", "wave-restart"}});
  // restart also wakes the mixer, so rendering resumes at once.
  device->restart();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT hWaveOut) {
  tl::mmsystem::WaveDevice* device = findDevice(hWaveOut);
  if (!device) return MMSYSERR_INVALHANDLE;
  tl::runtime::logEvent({{"event", "wave-reset"}});
  // Every queued block comes back with MM_WOM_DONE, after any DONE that the audio side had already
  // raised.
  device->reset();
  return MMSYSERR_NOERROR;
}
