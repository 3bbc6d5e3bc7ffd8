// What USER's files share among themselves: internal messages and helpers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "user/dialog_manager.h"
#include "user/service_hooks.h"
#include "window_table.h"

// Asked by the dialog manager: what a control wants and is (values of our own).
#define WM_GETDLGCODE 0x0087
#define DLGC_WANTARROWS 0x0001
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000
// A button performs its click, as a mouse click or its mnemonic would.
#define BM_CLICK 0x00F5

namespace tl::user {

struct WindowClass;

// classes.cpp
std::shared_ptr<WindowClass> findClass(std::string_view name);
void registerStandardClasses();
void resetClasses();

// windows.cpp
HWND createWindowOfClass(const std::shared_ptr<WindowClass>& windowClass, const char* text, DWORD style,
                         const RECT& rect, HWND parent, int id, HINSTANCE instance);
void destroyAllWindows();

// focus.cpp
void activateWindow(HWND topLevel);
void activateNextTopLevel(HWND closing);
void forgetFocus(HWND hwnd);
void resetFocus();

// messages.cpp
LRESULT callWindowProc(Window& window, UINT msg, WPARAM wParam, LPARAM lParam);
void notifyParent(HWND control, WORD code);
void resetMessages();
void purgeMessagesFor(HWND hwnd);
void killTimersOf(HWND hwnd);
// Posts WM_TIMER for every due timer; the earliest due time of the timers left, if any.
void fireDueTimers();
std::optional<uint64_t> nextTimerDue();
bool callMessageFilter(int code, MSG& msg);
bool keyIsDown(UINT vk);
void trackKeyState(const MSG& msg);

// dialog_keys.cpp: the dialog manager's keyboard and mouse handling; true when it took the message.
bool isDialogMessage(HWND dialog, const MSG& msg);
HWND nextTabStop(HWND dialog, HWND from, bool backwards);
HWND nextInGroup(HWND dialog, HWND from, bool backwards);
// The controls of the group that holds `control` (WS_GROUP to WS_GROUP); empty when it is not there.
std::vector<HWND> groupOf(HWND dialog, HWND control);
void focusControlAsTab(HWND control);

// menu.cpp
void destroySystemMenu(HWND hwnd);
void resetMenus();
bool systemMenuHasEnabled(HWND hwnd, UINT command);

// paint: pending WM_PAINT for visible windows, sent when the queue is empty; true when one was sent.
bool sendPendingPaint();

// cursors_icons.cpp
void resetCursorsAndIcons();

// dlgdir.cpp: drops the entries a directory listing kept for the next one, and restores the
// folder settle time.
void forgetDirectoryRead();

// service_hooks.cpp: what other services installed (user/service_hooks.h).
const ModalLoopHook& modalLoopHook();
void soundBeep(UINT type);

// Text helpers.
std::string textOf(LPCSTR text);
int copyText(const std::string& text, LPSTR buffer, int bufferSize);

// Notifies the display driver that something shown in the window changed.
void windowChanged(HWND hwnd);

}  // namespace tl::user
