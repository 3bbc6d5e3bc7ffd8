#include "mci_device.h"

#include <windows.h>

#include <chrono>
#include <utility>

#include "audio/audio_mixer.h"
#include "runtime/clock.h"

namespace tl::mmsystem {
namespace {
constexpr uint32_t kWaitStepMs = 10;
constexpr auto kRealTimeStall = std::chrono::seconds(2);

}  // namespace

MciDevice::MciDevice(MCIDEVICEID id, std::string type, std::unique_ptr<MciRenderer> renderer,
                     std::function<runtime::MediaTags()> tags)
    : id_(id), type_(std::move(type)), tags_(std::move(tags)), renderer_(std::move(renderer)) {
  renderer_->attach(id_);
}

Notification MciDevice::notification(HWND window, UINT flags) const {
  return {window, MM_MCINOTIFY, WPARAM(flags), LPARAM(id_)};
}

void MciDevice::notify(NotificationBatch& out, HWND window, UINT flags) const {
  if (window) out.add(notification(window, flags));
}

// Each command opens its batch before it changes the device under its lock, and sends it after:
// whatever the audio side raises from then on (the end of a play just started) comes after it.
MCIERROR MciDevice::play(HWND notifyWindow) {
  NotificationBatch out;
  MCIERROR error = startPlay(out, notifyWindow);
  out.send();
  if (!error) audio::audioMixer().wake();
  return error;
}

MCIERROR MciDevice::startPlay(NotificationBatch& out, HWND notifyWindow) {
  std::lock_guard lock(mutex_);
  if (mode_ == MciMode::Playing) {
    if (notifyWindow) {
      notify(out, std::exchange(playWindow_, notifyWindow), MCI_NOTIFY_SUPERSEDED);
    }
    return 0;
  }
  if (MCIERROR error = renderer_->start()) return error;
  if (notifyWindow) {
    pausedWindow_ = 0;  // the resumed play carries the notification from here on
    renderer_->reportsTo(notifyWindow);
  }
  playWindow_ = notifyWindow;
  if (!renderer_->playing()) {  // already at the end of the element
    mode_ = MciMode::Stopped;
    notify(out, std::exchange(playWindow_, 0), MCI_NOTIFY_SUCCESSFUL);
    return 0;
  }
  mode_ = MciMode::Playing;
  return 0;
}

MCIERROR MciDevice::pause(HWND notifyWindow) {
  NotificationBatch out;
  {
    std::lock_guard lock(mutex_);
    if (mode_ != MciMode::Playing) return 0;
    renderer_->halt();
    mode_ = MciMode::Paused;
    if (playWindow_) {
      pausedWindow_ = playWindow_;
      notify(out, std::exchange(playWindow_, 0), notifyWindow ? MCI_NOTIFY_SUPERSEDED : MCI_NOTIFY_ABORTED);
    }
  }
  out.send();
  return 0;
}

MCIERROR MciDevice::stop() {
  NotificationBatch out;
  {
    std::lock_guard lock(mutex_);
    if (mode_ == MciMode::Playing) {
      renderer_->halt();
      notify(out, std::exchange(playWindow_, 0), MCI_NOTIFY_ABORTED);
    } else if (mode_ == MciMode::Paused) {
      // The paused play's notification was already posted, but its window still waits for the
      // end of that play: without this a stop after a pause would leave it waiting for good.
      notify(out, pausedWindow_, MCI_NOTIFY_ABORTED);
    }
    pausedWindow_ = 0;
    mode_ = MciMode::Stopped;
    playEnded_.notify_all();
  }
  renderer_->stopped();  // outside the lock: a display window may go (USER's calls)
  out.send();
  return 0;
}

MciMode MciDevice::mode() {
  std::lock_guard lock(mutex_);
  return mode_;
}

std::optional<uint64_t> MciDevice::positionFrames() {
  std::lock_guard lock(mutex_);
  return renderer_->positionFrames();
}

bool MciDevice::seekTo(uint64_t frame) {
  std::lock_guard lock(mutex_);
  return renderer_->seekTo(frame);
}

bool MciDevice::canSeek() {
  std::lock_guard lock(mutex_);
  return renderer_->canSeek();
}

std::optional<uint64_t> MciDevice::playLengthFrames() {
  std::lock_guard lock(mutex_);
  return renderer_->playLengthFrames();
}

HWND MciDevice::displayWindow() {
  std::lock_guard lock(mutex_);
  return renderer_->displayWindow();
}

MCIERROR MciDevice::status(DWORD item, DWORD& value) {
  std::lock_guard lock(mutex_);
  switch (item) {
    case MCI_STATUS_MODE:
      value = mode_ == MciMode::Playing ? MCI_MODE_PLAY : mode_ == MciMode::Paused ? MCI_MODE_PAUSE : MCI_MODE_STOP;
      return 0;
    case MCI_STATUS_READY:
      value = TRUE;
      return 0;
    default:
      return renderer_->statusItem(item, value);
  }
}

MCIERROR MciDevice::waitForPlayEnd() {
  if (runtime::clockIsVirtual()) {
    for (;;) {
      uint64_t before;
      {
        std::lock_guard lock(mutex_);
        if (mode_ != MciMode::Playing) return 0;
        before = framesRendered_;
      }
      runtime::advanceVirtualClock(kWaitStepMs);
      std::lock_guard lock(mutex_);
      if (mode_ == MciMode::Playing && framesRendered_ == before) break;  // nobody renders this device
    }
  } else {
    std::unique_lock lock(mutex_);
    while (mode_ == MciMode::Playing) {
      uint64_t before = framesRendered_;
      if (playEnded_.wait_for(lock, kRealTimeStall, [&] { return mode_ != MciMode::Playing; })) return 0;
      if (framesRendered_ == before) break;
      // The waiting thread is the one that empties the completion queue: a full queue would hold
      // this play's end back for ever.
      lock.unlock();
      deliverQueuedNotifications();
      lock.lock();
    }
    if (mode_ != MciMode::Playing) return 0;
  }
  std::lock_guard lock(mutex_);
  if (mode_ != MciMode::Playing) return 0;
  renderer_->halt();
  playWindow_ = 0;
  mode_ = MciMode::Stopped;
  return MCIERR_NO_AUDIO_OUTPUT;
}

void MciDevice::close() {
  std::lock_guard lock(mutex_);
  renderer_->halt();
  playWindow_ = pausedWindow_ = 0;
  mode_ = MciMode::Stopped;
  playEnded_.notify_all();
}

void MciDevice::render(float* mix, size_t frames) {
  std::lock_guard lock(mutex_);
  renderer_->render(mix, frames);
  played_ = 0;
  if (mode_ != MciMode::Playing) return;
  played_ = frames;
  framesRendered_ += frames;
  if (renderer_->playing()) return;
  if (playWindow_ && !notificationHasRoom()) return;  // notified by a later pass, once there is room
  mode_ = MciMode::Stopped;
  if (HWND window = std::exchange(playWindow_, 0))
    raiseNotification(notification(window, renderer_->failed() ? MCI_NOTIFY_FAILURE : MCI_NOTIFY_SUCCESSFUL));
  playEnded_.notify_all();
}

size_t MciDevice::framesPlayed(size_t) const { return played_; }

}  // namespace tl::mmsystem
