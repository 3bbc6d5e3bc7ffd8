// What the MCI device fuzz targets share: the input's first byte picks the file-name extension
// (and so the device and, for FFmpeg, whether pictures are shown), the rest is the file. The
// player's own PlayMciFile opens and plays it; the virtual clock then runs in 10 ms steps, the
// display window's timer delivered after each, until the device reports its end and the player
// closes it, or a few seconds have been played and the device is closed there. Either way the
// call ends with nothing held.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz_sound.h"
#include "runtime/clock.h"
#include "runtime/task_resources.h"
#include "sound/sound.h"
#include "user/dialog_manager.h"

namespace fuzzmedia {

// Past the seeds' lengths (the longest, a tracker song, plays 1.92 s).
constexpr uint32_t kPlayLimitMs = 2500;
constexpr UINT kDisplayTickTimer = 1;
constexpr DWORD kStatusDisplayWindow = 0x4003;

inline DWORD statusItem(UINT device, DWORD item) {
  MCI_STATUS_PARMS parms{};
  parms.dwItem = item;
  return mciSendCommand(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, DWORD_PTR(&parms)) == 0 ? parms.dwReturn : 0;
}

inline bool deviceOpen() { return tl::runtime::currentTaskResources().mciDevices > 0; }

inline void step(HWND display) {
  tl::runtime::advanceVirtualClock(10);
  if (display && IsWindow(display)) SendMessage(display, WM_TIMER, kDisplayTickTimer, 0);
  MSG msg;
  while (tl::user::takePostedMessage(msg)) tl::user::dispatchMessage(msg);
}

inline int playInput(FuzzSoundSession& session, std::span<const char* const> extensions, const uint8_t* data,
                     size_t size) {
  if (size == 0) return 0;
  std::string name = session.writeInput(data + 1, size - 1, extensions[data[0] % extensions.size()]);
  if (PlayMciFile(session.window(), name.data()) == 0) {
    const HWND display = HWND(LOWORD(statusItem(wMciDeviceID, kStatusDisplayWindow)));
    for (uint32_t ms = 0; ms < kPlayLimitMs && deviceOpen(); ms += 10) step(display);
    if (deviceOpen()) {
      MciStop();
      mciSendCommand(wMciDeviceID, MCI_CLOSE, 0, 0);
      step(0);
    }
  }
  const tl::runtime::TaskResources held = tl::runtime::currentTaskResources();
  if (held.globalBlocks || held.localBlocks || held.files || held.waveDevices || held.mciDevices || held.videoWindows)
    std::abort();
  return 0;
}

}  // namespace fuzzmedia
