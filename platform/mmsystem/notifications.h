// The one way MMSYSTEM's notifications reach the program: MM_MCINOTIFY of the MCI devices and
// MM_WOM_OPEN, MM_WOM_CLOSE and MM_WOM_DONE of the waveform devices, each logged here and posted
// to its window.
//
// The program receives them in the order of their causes. The audio side raises its own (a block
// played, a play ended) into the completion queue (audio/completions.h), which the modal loop
// empties; the program's thread sends its own in a batch, and a batch first delivers whatever
// the audio side queued before the batch was opened. So a command opens its batch where it takes
// effect for the audio side (before a device's lock when the command starts something the audio
// side may end at once, after it when it takes something away from the audio side), adds its
// notifications and sends them once it holds no lock: neither the log nor USER's queue is ever
// reached under a lock the audio thread takes.
#pragma once

#include <vector>

#include <windows.h>
#include <mmsystem.h>

namespace tl::mmsystem {

struct Notification {
  HWND window = 0;  // 0: logged, not posted
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Program's thread.
class NotificationBatch {
 public:
  // Delivers every notification the audio side has queued.
  NotificationBatch();
  // Sends what was added and not yet sent.
  ~NotificationBatch();
  NotificationBatch(const NotificationBatch&) = delete;
  NotificationBatch& operator=(const NotificationBatch&) = delete;

  void add(const Notification& notification) { pending_.push_back(notification); }
  // Logs and posts what was added, in order.
  void send();

 private:
  std::vector<Notification> pending_;
};

// Program's thread: a batch of one.
void sendNotification(const Notification& notification);
// Program's thread: delivers what the audio side queued (the modal loop's turn, a waiting MCI_WAIT).
void deliverQueuedNotifications();
// Program's thread (task reset): drops what the audio side queued, delivering nothing.
void dropQueuedNotifications();

// Audio side: whether a notification raised now is queued (or, on the virtual clock, delivered at
// once). A device that finds no room keeps its notification for a later pass.
bool notificationHasRoom();
// Audio side: queues the notification for the program's thread.
void raiseNotification(const Notification& notification);

}  // namespace tl::mmsystem
