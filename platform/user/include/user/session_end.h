// The desktop asks the program to end (SIGTERM at logout, SIGINT, SIGHUP). The first request
// closes the program's dialogs as a user would, innermost first: each modal loop posts WM_CLOSE to
// its dialog once, so a message box is cancelled, a dialog takes its Cancel, and the player runs
// its own close sequence (its settings saved). A second request ends every modal loop at once.
#pragma once

#include "wintypes.h"

namespace tl::user {

// Any thread (a signal watcher): counts the request and wakes the modal loop.
void requestSessionEnd();
// Program thread, each turn of a modal loop: acts on the requests for the loop's `dialog`.
void closeForSessionEnd(HWND dialog);
// Tests: forgets the requests.
void resetSessionEnd();

}  // namespace tl::user
