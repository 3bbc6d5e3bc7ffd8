// Temporary placeholders of the USER functions, replaced file by file.
#include <windows.h>

// Most functions here do nothing and return the failure or empty value of their type: FALSE, 0, a
// null handle or an empty text.
BOOL RegisterClass(const WNDCLASS FAR*) { return FALSE; }
BOOL UnregisterClass(LPCSTR, HINSTANCE) { return FALSE; }
WORD SetClassWord(HWND, int, WORD) { return 0; }
WORD GetClassWord(HWND, int) { return 0; }
LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT DefDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
// Still forwards to the given procedure. A null procedure gives 0.
LRESULT CallWindowProc(WNDPROC proc, HWND h, UINT m, WPARAM w, LPARAM l) { return proc ? proc(h, m, w, l) : 0; }
HWND CreateWindow(LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, void FAR*) { return 0; }
BOOL DestroyWindow(HWND) { return FALSE; }
BOOL IsWindow(HWND) { return FALSE; }
BOOL ShowWindow(HWND, int) { return FALSE; }
BOOL IsWindowVisible(HWND) { return FALSE; }
BOOL EnableWindow(HWND, BOOL) { return FALSE; }
BOOL IsWindowEnabled(HWND) { return FALSE; }
void SetWindowText(HWND, LPCSTR) {}
// Writes a terminator when the buffer has room, so the caller reads an empty string, and reports 0
// characters.
int GetWindowText(HWND, LPSTR s, int n) {
  if (s && n > 0) s[0] = 0;
  return 0;
}
int GetWindowTextLength(HWND) { return 0; }
LONG GetWindowLong(HWND, int) { return 0; }
LONG SetWindowLong(HWND, int, LONG) { return 0; }
WORD GetWindowWord(HWND, int) { return 0; }
HWND GetParent(HWND) { return 0; }
HWND SetFocus(HWND) { return 0; }
HWND GetFocus(void) { return 0; }
HWND GetActiveWindow(void) { return 0; }
BOOL IsIconic(HWND) { return FALSE; }
BOOL OpenIcon(HWND) { return FALSE; }
void CloseWindow(HWND) {}
BOOL SetWindowPos(HWND, HWND, int, int, int, int, UINT) { return FALSE; }
// Fills in an all-zero rectangle. `r` is written without a check, so it must not be null.
void GetClientRect(HWND, RECT FAR* r) { *r = RECT{}; }
void GetWindowRect(HWND, RECT FAR* r) { *r = RECT{}; }
void InvalidateRect(HWND, const RECT FAR*, BOOL) {}
void UpdateWindow(HWND) {}
HDC BeginPaint(HWND, PAINTSTRUCT FAR*) { return 0; }
void EndPaint(HWND, const PAINTSTRUCT FAR*) {}
LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
BOOL PostMessage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
UINT RegisterWindowMessage(LPCSTR) { return 0; }
UINT SetTimer(HWND, UINT, UINT, TIMERPROC) { return 0; }
BOOL KillTimer(HWND, UINT) { return FALSE; }
DWORD GetTickCount(void) { return 0; }
// Answers -1, the value that reports a dialog could not be created.
int DialogBox(HINSTANCE, LPCSTR, HWND, DLGPROC) { return -1; }
void EndDialog(HWND, int) {}
HWND GetDlgItem(HWND, int) { return 0; }
int GetDlgCtrlID(HWND) { return 0; }
// Leaves an empty, terminated string in the buffer when it has room.
int GetDlgItemText(HWND, int, LPSTR s, int n) {
  if (s && n > 0) s[0] = 0;
  return 0;
}
void SetDlgItemText(HWND, int, LPCSTR) {}
// Reports failure through `ok` when the caller gives one.
UINT GetDlgItemInt(HWND, int, BOOL FAR* ok, BOOL) {
  if (ok) *ok = FALSE;
  return 0;
}
void CheckDlgButton(HWND, int, UINT) {}
UINT IsDlgButtonChecked(HWND, int) { return 0; }
void CheckRadioButton(HWND, int, int, int) {}
LRESULT SendDlgItemMessage(HWND, int, UINT, WPARAM, LPARAM) { return 0; }
// Returns the procedure unchanged.
FARPROC MakeProcInstance(FARPROC p, HINSTANCE) { return p; }
void FreeProcInstance(FARPROC) {}
HOOKPROC SetWindowsHook(int, HOOKPROC) { return nullptr; }
BOOL UnhookWindowsHook(int, HOOKPROC) { return FALSE; }
LRESULT DefHookProc(int, WPARAM, LPARAM, HOOKPROC FAR*) { return 0; }
HMENU GetSystemMenu(HWND, BOOL) { return 0; }
BOOL RemoveMenu(HMENU, UINT, UINT) { return FALSE; }
BOOL AppendMenu(HMENU, UINT, UINT, LPCSTR) { return FALSE; }
BOOL EnableMenuItem(HMENU, UINT, UINT) { return FALSE; }
HICON LoadIcon(HINSTANCE, LPCSTR) { return 0; }
HCURSOR LoadCursor(HINSTANCE, LPCSTR) { return 0; }
HCURSOR SetCursor(HCURSOR) { return 0; }
// Answers IDOK at once, without showing anything.
int MessageBox(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }
void MessageBeep(UINT) {}
