// The control library's classes. Each behaves like its standard counterpart: Bordlg like the
// dialog class, BorBtn a push button, BorRadio an automatic radio button, BorCheck an automatic
// check box, BorShade a recessed frame that takes no input.
#include "bwcc/bwcc.h"

#include <algorithm>
#include <initializer_list>

#include <windows.h>

#include "user/controls.h"

namespace tl::bwcc {
namespace {

constexpr const char* kClassNames[] = {"Bordlg", "BorBtn", "BorRadio", "BorCheck", "BorShade"};

// A button class stays the kind of button it is: a template style of another kind gives its default kind.
LRESULT buttonOfKind(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::initializer_list<DWORD> kinds) {
  if (msg == WM_CREATE) {
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    DWORD given = style & 0x0F;
    if (std::find(kinds.begin(), kinds.end(), given) == kinds.end())
      SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>((style & ~0x0FUL) | *kinds.begin()));
  }
  return user::buttonWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT borBtnProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return buttonOfKind(hwnd, msg, wParam, lParam, {BS_PUSHBUTTON, BS_DEFPUSHBUTTON});
}

LRESULT borRadioProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return buttonOfKind(hwnd, msg, wParam, lParam, {BS_AUTORADIOBUTTON, BS_RADIOBUTTON});
}

LRESULT borCheckProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return buttonOfKind(hwnd, msg, wParam, lParam, {BS_AUTOCHECKBOX, BS_CHECKBOX, BS_3STATE, BS_AUTO3STATE});
}

LRESULT borShadeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return user::staticWindowProc(hwnd, msg, wParam, lParam);
}

bool registerOne(const char* name, WNDPROC proc, int windowExtraBytes, HCURSOR cursor) {
  WNDCLASS windowClass{};
  windowClass.style = CS_GLOBALCLASS | CS_DBLCLKS;
  windowClass.lpfnWndProc = proc;
  windowClass.cbWndExtra = windowExtraBytes;
  windowClass.hCursor = cursor;
  windowClass.lpszClassName = name;
  return RegisterClass(&windowClass);
}

}  // namespace

bool registerClasses() {
  HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  bool ok = registerOne("Bordlg", user::dialogWindowProc, DLGWINDOWEXTRA, arrow);
  ok = registerOne("BorBtn", borBtnProc, 0, arrow) && ok;
  ok = registerOne("BorRadio", borRadioProc, 0, arrow) && ok;
  ok = registerOne("BorCheck", borCheckProc, 0, arrow) && ok;
  ok = registerOne("BorShade", borShadeProc, 0, arrow) && ok;
  if (!ok) unregisterClasses();
  return ok;
}

void unregisterClasses() {
  for (const char* name : kClassNames) UnregisterClass(name, 0);
}

}  // namespace tl::bwcc
