// USER: windows, classes, messages, dialogs, controls, menus, hooks, timers, message boxes.
#pragma once

#include "wintypes.h"

// Window messages.
#define WM_NULL 0x0000
// Message numbers up to 0x0037 are general window messages. The keyboard messages start at 0x0100
// and the mouse messages at 0x0200.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_NEXTDLGCTL 0x0028
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_QUERYDRAGICON 0x0037
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_INITMENU 0x0116
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_DROPFILES 0x0233
// Control messages below are WM_USER plus an offset, so numbers repeat across classes.
// BM_SETCHECK, EM_SETSEL and LB_ADDSTRING are all 0x0401, and the class of the receiving window
// decides which one is meant.
#define WM_USER 0x0400

// Window styles.
#define WS_OVERLAPPED 0x00000000L
// Window styles use the high 16 bits, leaving the low 16 bits for the class-specific BS_, SS_,
// ES_, LBS_ and DS_ styles.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// Same bits as WS_GROUP and WS_TABSTOP. A control in a dialog reads them as group and tab stop, a
// top-level window as the minimize and maximize boxes.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
// Works out to 0x00CF0000.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

// Dialog styles.
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L

// Class and window words.
#define GWL_WNDPROC (-4)
// Negative indexes, separate from the non-negative offsets of a window's or class's extra bytes.
// GCW_HCURSOR and GWW_ID are both -12: one is read with class calls, the other with window calls.
#define GWW_HINSTANCE (-6)
#define GWW_HWNDPARENT (-8)
#define GWW_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GCW_HCURSOR (-12)
#define GCW_HICON (-14)

// ShowWindow.
#define SW_HIDE 0
// Values for ShowWindow's nCmdShow, the same kind WinMain receives. SW_NORMAL is an alias of
// SW_SHOWNORMAL.
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

// WM_SIZE's wParam.
#define SIZE_RESTORED 0
#define SIZE_MAXIMIZED 2

// GetSystemMetrics: the screen's size in pixels.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

// SetWindowPos.
#define SWP_NOSIZE 0x0001
// Bit flags for SetWindowPos's fuFlags. SWP_NOSIZE and SWP_NOMOVE make it ignore cx/cy and x/y.
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

// Dialog and message box results and IDs.
#define IDOK 1
// MessageBox returns one of these for the button pressed; a dialog's OK and Cancel controls use
// IDOK and IDCANCEL as their IDs.
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Message boxes and beeps.
#define MB_OK 0x0000
// A style combines one value from each group: buttons in the low 4 bits, the icon in bits 4 to 7,
// the default button in bits 8 to 11, and modality above them. For example, MB_YESNO |
// MB_ICONQUESTION is 0x0024.
#define MB_OKCANCEL 0x0001
#define MB_ABORTRETRYIGNORE 0x0002
#define MB_YESNOCANCEL 0x0003
#define MB_YESNO 0x0004
#define MB_RETRYCANCEL 0x0005
#define MB_ICONHAND 0x0010
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x0020
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONASTERISK 0x0040
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_TASKMODAL 0x2000

// System commands.
#define SC_SIZE 0xF000
// Each is a multiple of 0x10 because the system uses the low four bits of WM_SYSCOMMAND's wParam,
// so compare against (wParam & 0xFFF0).
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130

// Menus.
#define MF_STRING 0x0000
// MF_STRING, MF_ENABLED and MF_BYCOMMAND are all 0, so they are what a call gets when no flag of
// their group is given.
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define MF_SEPARATOR 0x0800

// Hooks.
#define WH_MSGFILTER (-1)
// Indexes for SetWindowsHook. The MSGF_ codes tell a WH_MSGFILTER hook whether the message came
// from a dialog box or from a menu.
#define WH_KEYBOARD 2
#define MSGF_DIALOGBOX 0
#define MSGF_MENU 2

// Virtual keys.
#define VK_BACK 0x08
// Consecutive function keys share one base: VK_F4 is VK_F1 + 3 and VK_F11 is VK_F1 + 10.
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F11 0x7A

// Cursors and icons (LoadCursor(NULL, ...), LoadIcon(NULL, ...)).
#define IDC_ARROW MAKEINTRESOURCE(32512)
// IDC_ARROW and IDI_APPLICATION are both 32512: LoadCursor or LoadIcon, called with a NULL
// instance, decides which one is meant.
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)

// Button styles, messages and notifications.
#define BS_PUSHBUTTON 0x00L
// The button types from 0 to 9 are values, not bits, so test (style & 0x0F) for them. BS_LEFTTEXT
// is a separate bit that can be added to any of them.
#define BS_DEFPUSHBUTTON 0x01L
#define BS_CHECKBOX 0x02L
#define BS_AUTOCHECKBOX 0x03L
#define BS_RADIOBUTTON 0x04L
#define BS_3STATE 0x05L
#define BS_AUTO3STATE 0x06L
#define BS_GROUPBOX 0x07L
#define BS_USERBUTTON 0x08L
#define BS_AUTORADIOBUTTON 0x09L
#define BS_LEFTTEXT 0x20L
#define BM_GETCHECK (WM_USER + 0)
#define BM_SETCHECK (WM_USER + 1)
#define BM_GETSTATE (WM_USER + 2)
#define BM_SETSTATE (WM_USER + 3)
#define BM_SETSTYLE (WM_USER + 4)
// Notification codes a button sends to its parent in WM_COMMAND.
#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5

// Static styles.
#define SS_LEFT 0x00L
// SS_ values up to 0x0C are types, not bits. SS_NOPREFIX is the one bit that can be added to them.
#define SS_CENTER 0x01L
#define SS_RIGHT 0x02L
#define SS_ICON 0x03L
#define SS_BLACKRECT 0x04L
#define SS_SIMPLE 0x0BL
#define SS_LEFTNOWORDWRAP 0x0CL
#define SS_NOPREFIX 0x80L

// Edit control styles, messages and notifications.
#define ES_LEFT 0x0000L
// ES_LEFT is 0, so a control with neither ES_CENTER nor ES_RIGHT is left-aligned. The remaining
// ES_ values are single bits.
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define EM_GETSEL (WM_USER + 0)
#define EM_SETSEL (WM_USER + 1)
#define EM_REPLACESEL (WM_USER + 18)
#define EM_LIMITTEXT (WM_USER + 21)
// Sent by an edit control to its parent inside WM_COMMAND.
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

// List box styles, messages, results and notifications.
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_MULTICOLUMN 0x0200L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
// Works out to 0x00A00003, mixing list box bits with window style bits.
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)
#define LB_ADDSTRING (WM_USER + 1)
#define LB_INSERTSTRING (WM_USER + 2)
#define LB_DELETESTRING (WM_USER + 3)
#define LB_RESETCONTENT (WM_USER + 5)
#define LB_SETSEL (WM_USER + 6)
#define LB_SETCURSEL (WM_USER + 7)
#define LB_GETSEL (WM_USER + 8)
#define LB_GETCURSEL (WM_USER + 9)
#define LB_GETTEXT (WM_USER + 10)
#define LB_GETTEXTLEN (WM_USER + 11)
#define LB_GETCOUNT (WM_USER + 12)
#define LB_SELECTSTRING (WM_USER + 13)
#define LB_DIR (WM_USER + 14)
#define LB_GETTOPINDEX (WM_USER + 15)
#define LB_FINDSTRING (WM_USER + 16)
#define LB_SETTOPINDEX (WM_USER + 24)
#define LB_FINDSTRINGEXACT (WM_USER + 35)
// Results of list box messages. LB_ERRSPACE and LBN_ERRSPACE are both -2: the first is a return
// value, the second a notification code.
#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// DlgDirList attributes.
#define DDL_READWRITE 0x0000
// Bit flags for DlgDirList's uFileType. DDL_READWRITE is 0, meaning no attribute filter beyond
// ordinary files.
#define DDL_READONLY 0x0001
#define DDL_HIDDEN 0x0002
#define DDL_SYSTEM 0x0004
#define DDL_DIRECTORY 0x0010
#define DDL_ARCHIVE 0x0020
#define DDL_POSTMSGS 0x2000
#define DDL_DRIVES 0x4000
#define DDL_EXCLUSIVE 0x8000

// Help engine commands.
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
// Same value as HELP_INDEX, so the two commands are interchangeable.
#define HELP_CONTENTS 0x0003
#define HELP_HELPONHELP 0x0004
#define HELP_KEY 0x0101

// Window classes.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_GLOBALCLASS 0x4000
// Extra window bytes for a dialog class's cbWndExtra.
#define DLGWINDOWEXTRA 30

typedef struct tagWNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HANDLE hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASS;

// Only these three members exist; rcPaint is the part that BeginPaint reports for repainting.
typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
} PAINTSTRUCT;

// Classes.
BOOL RegisterClass(const WNDCLASS FAR* lpwc);
BOOL UnregisterClass(LPCSTR lpszClassName, HINSTANCE hInst);
WORD SetClassWord(HWND hwnd, int nIndex, WORD wNewWord);
WORD GetClassWord(HWND hwnd, int nIndex);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Used to forward a message to the window procedure that a GWL_WNDPROC replacement took over.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Windows.
HWND CreateWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y, int nWidth, int nHeight,
                  HWND hwndParent, HMENU hmenu, HINSTANCE hinst, void FAR* lpvParam);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int nCmdShow);
BOOL IsWindowVisible(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL fEnable);
BOOL IsWindowEnabled(HWND hwnd);
void SetWindowText(HWND hwnd, LPCSTR lpsz);
int GetWindowText(HWND hwnd, LPSTR lpsz, int cbMax);
int GetWindowTextLength(HWND hwnd);
LONG GetWindowLong(HWND hwnd, int nOffset);
LONG SetWindowLong(HWND hwnd, int nOffset, LONG nVal);
WORD GetWindowWord(HWND hwnd, int nOffset);
HWND GetParent(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus(void);
HWND GetActiveWindow(void);
BOOL IsIconic(HWND hwnd);
BOOL OpenIcon(HWND hwnd);
void CloseWindow(HWND hwnd);
BOOL SetWindowPos(HWND hwnd, HWND hwndInsertAfter, int x, int y, int cx, int cy, UINT fuFlags);
void GetClientRect(HWND hwnd, RECT FAR* lprc);
int GetSystemMetrics(int nIndex);
void GetWindowRect(HWND hwnd, RECT FAR* lprc);
void InvalidateRect(HWND hwnd, const RECT FAR* lprc, BOOL fErase);
void UpdateWindow(HWND hwnd);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT FAR* lpps);
void EndPaint(HWND hwnd, const PAINTSTRUCT FAR* lpps);

// Messages.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// PostMessage queues the message and returns, unlike SendMessage, which returns the handler's
// result.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);  // thread-safe
UINT RegisterWindowMessage(LPCSTR lpsz);
UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, TIMERPROC tmprc);
BOOL KillTimer(HWND hwnd, UINT idTimer);
DWORD GetTickCount(void);

// Dialogs.
int DialogBox(HINSTANCE hInst, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc);
// nResult becomes DialogBox's return value.
void EndDialog(HWND hwndDlg, int nResult);
HWND GetDlgItem(HWND hwndDlg, int idDlgItem);
int GetDlgCtrlID(HWND hwnd);
int GetDlgItemText(HWND hwndDlg, int idDlgItem, LPSTR lpsz, int cbMax);
void SetDlgItemText(HWND hwndDlg, int idDlgItem, LPCSTR lpsz);
UINT GetDlgItemInt(HWND hwndDlg, int idDlgItem, BOOL FAR* lpfTranslated, BOOL fSigned);
void CheckDlgButton(HWND hwndDlg, int idButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hwndDlg, int idButton);
void CheckRadioButton(HWND hwndDlg, int idFirstButton, int idLastButton, int idCheckButton);
LRESULT SendDlgItemMessage(HWND hwndDlg, int idDlgItem, UINT uMsg, WPARAM wParam, LPARAM lParam);
// uFileType takes the DDL_ flags above. idStaticPath names a static control that shows the current
// path.
int DlgDirList(HWND hwndDlg, LPSTR lpszPath, int idListBox, int idStaticPath, UINT uFileType);
BOOL DlgDirSelect(HWND hwndDlg, LPSTR lpszPath, int idListBox);

// Procedure instances.
FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE hinst);
void FreeProcInstance(FARPROC lpProc);

// Hooks.
HOOKPROC SetWindowsHook(int idHook, HOOKPROC hkprc);
// Takes the same hook id and procedure that were given to SetWindowsHook.
BOOL UnhookWindowsHook(int idHook, HOOKPROC hkprc);
// lphhook points to the previous hook procedure that SetWindowsHook returned, so the call can pass
// the message on down the chain.
LRESULT DefHookProc(int code, WPARAM wParam, LPARAM lParam, HOOKPROC FAR* lphhook);

// Menus.
HMENU GetSystemMenu(HWND hwnd, BOOL fRevert);
BOOL RemoveMenu(HMENU hmenu, UINT idItem, UINT fuFlags);
BOOL AppendMenu(HMENU hmenu, UINT fuFlags, UINT idNewItem, LPCSTR lpNewItem);
BOOL EnableMenuItem(HMENU hmenu, UINT idEnableItem, UINT uEnable);

// Resources of USER.
HICON LoadIcon(HINSTANCE hinst, LPCSTR pszIcon);
HCURSOR LoadCursor(HINSTANCE hinst, LPCSTR pszCursor);
HCURSOR SetCursor(HCURSOR hcur);

// Message boxes and beeps.
int MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle);
// Takes one of the MB_ICON values or MB_OK as uAlert.
void MessageBeep(UINT uAlert);

// The help engine.
BOOL WinHelp(HWND hwnd, LPCSTR lpszHelpFile, UINT fuCommand, DWORD dwData);
