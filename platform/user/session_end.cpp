/*
 * Counts session-end requests, which may arrive from any thread, and wakes the display driver.
 * While there is one request, each dialog is closed at most once, by posting it WM_CLOSE. Two or
 * more requests end the run instead.
 */
#include "user/session_end.h"

#include <atomic>

#include "user/dialog_manager.h"
#include "user/display_driver.h"
#include "user_internal.h"

namespace tl::user {
namespace {

std::atomic<int> requests{0};

}  // namespace

void requestSessionEnd() {
  requests.fetch_add(1);
  displayDriver().wake();
}

void closeForSessionEnd(HWND dialog) {
  int asked = requests.load();
  if (asked == 0) return;
  if (asked > 1) {
    endRun();
    return;
  }
  Window* window = findWindow(dialog);
  if (!window || !window->dialog || window->dialog->closedForSessionEnd) return;
  window->dialog->closedForSessionEnd = true;
  PostMessage(dialog, WM_CLOSE, 0, 0);
}

void resetSessionEnd() { requests.store(0); }

}  // namespace tl::user
