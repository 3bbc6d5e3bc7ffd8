// The dialog manager's own entry points, for the automation, the display drivers and tests.
#pragma once

#include <string>

#include <windows.h>

#include "kernel/resources.h"

namespace tl::user {

// Creates a dialog from a template, sends WM_INITDIALOG and returns it (not yet shown), or 0
// when the template names an unregistered class.
HWND createDialog(const tl::res::DialogTemplate& dialogTemplate, HWND owner, DLGPROC dialogProc, LPARAM initParam);
// DialogBox over a template: runs the dialog's modal loop until EndDialog; -1 when it cannot be created.
int runDialog(const tl::res::DialogTemplate& dialogTemplate, HWND owner, DLGPROC dialogProc);
// Runs a modal loop until `dialog` has ended (or the run ends).
void runModalLoop(HWND dialog);

// Ends every running modal loop at once: each DialogBox returns -1, later ones return -1 at once,
// message boxes return their default button.
void endRun();
bool runEnded();

// The template a dialog was built from ("" for other windows).
std::string dialogTemplateName(HWND hwnd);

// The queue of posted messages, for code that pumps it without a modal loop (tests, tools):
// takes the oldest posted message, if any, and dispatches one to its window procedure.
bool takePostedMessage(MSG& msg);
void dispatchMessage(const MSG& msg);

// Drops every window, class, timer, hook, message and registered message (tests start over).
void resetUser();

}  // namespace tl::user
