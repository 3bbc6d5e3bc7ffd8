/*
 * Sets up the platform in-process for sound code. It runs headless on a reset virtual clock, sends
 * audio to a null driver or to a WAV capture, maps drive Z: to the host root and can keep the
 * event log in a string stream. A receiver window handles MM_WOM_DONE and MM_MCINOTIFY the way the
 * player does and is installed as hwndPlayer. Completion counts live in file-level globals that
 * each constructor sets to zero, so only one session's counts are correct at a time. Time moves
 * only through advance, which dispatches whatever the devices posted after each 10 ms step.
 */
#include "support/task.h"
#include "sound/sound_session.h"

#include "audio/audio_mixer.h"
#include "host/audio/audio_output.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"
#include "runtime/fault_injection.h"
#include "runtime/runtime_config.h"
#include "runtime/task_resources.h"
#include "kernel/dos_path.h"
#include "kernel/memory.h"
#include "mmsystem/mci.h"
#include "support/mci_test_device.h"
#include "player/player.h"
#include "sound/sound.h"
#include "user/dialog_manager.h"

namespace soundtest {
namespace {

// These are globals because the window procedure is a free function with no session to reach.
int gBlocksDone = 0;
int gMciCompletions = 0;

// Handles the two completion notices as the player dialog does.
LRESULT SoundSessionWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == MM_WOM_DONE) {
    // The block goes back to the device before it is counted, so blocksDone never counts a block
    // the device still holds.
    ReleaseWaveBlock((HWAVEOUT)wParam, (LPWAVEHDR)lParam);
    ++gBlocksDone;
    return 0;
  }
  if (msg == MM_MCINOTIFY) {
    // Counts a notice only when MciDeviceFinished reports that it closed the device; a notice for
    // a device still playing or paused is not counted.
    if (MciDeviceFinished(lParam)) ++gMciCompletions;
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

constexpr const char* kClassName = "SoundSessionReceiver";

}  // namespace

SoundSession::SoundSession(const fs::path& workDir, bool keepLog, const std::string& capturePath) {
  tl::runtime::RuntimeConfig config;
  config.display = tl::runtime::DisplayKind::Headless;
  // An empty capture path selects the null driver; any other path selects the WAV driver writing
  // to that file.
  config.audio = capturePath.empty() ? tl::runtime::AudioKind::Null : tl::runtime::AudioKind::Wav;
  config.wavPath = capturePath;
  config.windowsDir = workDir.string();
  tl::runtime::setRuntimeConfig(config);
  // Because Z: is the root, dosPath can name any absolute host path.
  tl::kernel::setDriveTable({{'Z', "/"}});
  tl::runtime::resetClock(true);
  tl::host::startAudio(config);
  if (keepLog) tl::runtime::openEventLog(log_);

  WNDCLASS wc{};
  wc.lpfnWndProc = SoundSessionWndProc;
  wc.lpszClassName = kClassName;
  RegisterClass(&wc);
  hwnd_ = CreateWindow(kClassName, "sound", WS_OVERLAPPED, 0, 0, 100, 100, 0, 0, 0, nullptr);
  // The player's own code that addresses hwndPlayer reaches this receiver window.
  hwndPlayer = hwnd_;
  gBlocksDone = 0;
  gMciCompletions = 0;
  dwWaveLoops = 1;
}

SoundSession::~SoundSession() {
  tl::test::clearMciTestDevices();
  tl::host::stopAudio();
  tl::testing::startFreshTask();
  tl::runtime::closeEventLog();
}

std::string SoundSession::dosPath(const fs::path& hostPath) {
  // For example "/tmp/t/a.wav" becomes "Z:\tmp\t\a.wav".
  std::string path = "Z:" + hostPath.string();
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

void SoundSession::clearLog() {
  log_.str("");
  // str("") empties the text and clear() resets the stream's error flags, so writing can go on.
  log_.clear();
}

void SoundSession::advance(uint32_t ms) {
  // The clock moves in whole 10 ms steps, so a count that is not a multiple of 10 is rounded up:
  // advance(15) moves it 20 ms.
  for (uint32_t done = 0; done < ms; done += 10) {
    tl::runtime::advanceVirtualClock(10);
    MSG msg;
    while (tl::user::takePostedMessage(msg)) tl::user::dispatchMessage(msg);
  }
  tl::runtime::virtualClockAtRest();  // as at the end of a script's wait
}

bool SoundSession::runUntilDevicesClosed(uint32_t limitMs) {
  // Checks for open wave devices before each step; the default limit of 600000 ms allows up to
  // 60000 steps.
  for (uint32_t done = 0; done < limitMs && tl::runtime::currentTaskResources().waveDevices > 0; done += 10)
    advance(10);
  return tl::runtime::currentTaskResources().waveDevices == 0;
}

int SoundSession::blocksDone() const { return gBlocksDone; }

int SoundSession::mciCompletions() const { return gMciCompletions; }

}  // namespace soundtest
