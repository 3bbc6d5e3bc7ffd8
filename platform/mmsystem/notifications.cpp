/*
 * Logs and posts multimedia notifications, either straight from the program's thread through a
 * NotificationBatch or by way of the audio completion queue. A batch first drains what the audio
 * side queued, then collects its own notifications and delivers them in order when sent or
 * destroyed, so earlier audio-side notifications reach the window first. Audio-side notifications
 * travel as completions that carry deliverCompletion, which later runs the same deliver path.
 */
#include "notifications.h"

#include "audio/audio_mixer.h"
#include "audio/completions.h"
#include "mmsystem/mci.h"
#include "runtime/event_log.h"
#include "user/service_hooks.h"

namespace tl::mmsystem {
namespace {

void deliver(const Notification& notification) {
  if (notification.message == MM_MCINOTIFY)
    runtime::logEvent({{"event", "mci-notify"}, {"id", notification.lParam}, {"flags", notification.wParam}});
  else if (notification.message == MM_WOM_DONE)
    runtime::logEvent({{"event", "wave-done"}});
  if (notification.window)
    PostMessage(notification.window, notification.message, notification.wParam, notification.lParam);
}

void deliverCompletion(const audio::Completion& completion) {
  deliver({HWND(completion.window), UINT(completion.message), WPARAM(completion.wParam), LPARAM(completion.lParam)});
}

}  // namespace

NotificationBatch::NotificationBatch() { deliverQueuedNotifications(); }

// Any notification still pending is sent here. send() clears pending_, so calling it before
// destruction does not deliver anything twice.
NotificationBatch::~NotificationBatch() { send(); }

void NotificationBatch::send() {
  for (const Notification& notification : pending_) deliver(notification);
  pending_.clear();
}

void sendNotification(const Notification& notification) {
  NotificationBatch batch;
  batch.add(notification);
}

void deliverQueuedNotifications() { audio::deliverCompletions(); }

void dropQueuedNotifications() { audio::dropCompletions(); }

bool notificationHasRoom() { return audio::completionHasRoom(); }

void raiseNotification(const Notification& notification) {
  audio::raiseCompletion({&deliverCompletion, uintptr_t(notification.window), notification.message,
                          uintptr_t(notification.wParam), intptr_t(notification.lParam)});
}

void connectUserHooks() {
  user::setModalLoopHook({audio::setCompletionWaker, deliverQueuedNotifications});
  user::setBeepSound(audio::playBeepTone);
}

}  // namespace tl::mmsystem
