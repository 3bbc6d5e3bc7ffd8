// Buttons: push, default push, check boxes and radio buttons, automatic or not, and group boxes.
#include "user/controls.h"
#include "user_internal.h"

namespace tl::user {
namespace {

// Per-button state kept in the window's control slot. `check` holds 0, 1 or 2 (2 being the third
// state of 3-state boxes), `pressed` marks a mouse or Space press still waiting for its release,
// and `highlighted` is what BM_SETSTATE last set.
struct ButtonData : ControlData {
  ControlKind kind() const override { return ControlKind::Button; }
  UINT check = 0;
  bool pressed = false;
  bool highlighted = false;
};

// Null when the handle is unknown or its control data is not a ButtonData, as before WM_CREATE has
// run.
ButtonData* dataOf(HWND hwnd) {
  Window* window = findWindow(hwnd);
  return window ? dynamic_cast<ButtonData*>(window->control.get()) : nullptr;
}

// The button kind is the low four bits of the style; BM_SETSTYLE replaces only those bits.
DWORD kindOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 0x0F; }

bool isRadio(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
// Only these kinds keep a check state; push buttons and group boxes report 0 and ignore sets.
bool hasCheck(DWORD kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE || isRadio(kind);
}

// A redraw is requested only when the state really changes, so repeating the same value costs
// nothing.
void setCheck(HWND hwnd, ButtonData& data, UINT check) {
  if (data.check == check) return;
  data.check = check;
  windowChanged(hwnd);
}

// An automatic radio button clears the other radio buttons of its group (WS_GROUP to WS_GROUP).
void clearGroupRadios(HWND hwnd) {
  // A radio button is recognised by its WM_GETDLGCODE answer, so any control in the group that
  // answers DLGC_RADIOBUTTON is cleared, not only buttons of this class.
  Window* window = findWindow(hwnd);
  if (!window) return;
  for (HWND other : groupOf(window->parent, hwnd))
    if (other != hwnd && (SendMessage(other, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
      SendMessage(other, BM_SETCHECK, 0, 0);
}

// Automatic kinds change their own check and then notify the parent. Non-automatic kinds only
// notify, leaving the check to the parent. Group boxes do neither.
void click(HWND hwnd) {
  ButtonData* data = dataOf(hwnd);
  if (!data) return;
  switch (kindOf(hwnd)) {
    case BS_AUTOCHECKBOX:
      setCheck(hwnd, *data, data->check ? 0 : 1);
      break;
    case BS_AUTO3STATE:
      // Cycles 0 -> 1 -> 2 -> 0: unchecked, checked, indeterminate.
      setCheck(hwnd, *data, (data->check + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON:
      setCheck(hwnd, *data, 1);
      clearGroupRadios(hwnd);
      break;
    case BS_GROUPBOX:
      return;
    default:
      break;
  }
  notifyParent(hwnd, BN_CLICKED);
}

// Tells the dialog manager how to treat the button: push kinds for Enter, radio kinds for
// arrow-key moves, and group boxes as static, so mnemonics move past them.
LRESULT dialogCodeOf(DWORD kind) {
  switch (kind) {
    case BS_PUSHBUTTON:
    case BS_USERBUTTON:
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON:
      return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
      return DLGC_STATIC;
    default:
      return DLGC_BUTTON;
  }
}

}  // namespace

LRESULT buttonWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* window = findWindow(hwnd);
  if (!window) return 0;
  // The data exists from WM_CREATE on; earlier messages fall through to DefWindowProc below.
  if (msg == WM_CREATE) {
    window->control = std::make_unique<ButtonData>();
    return 0;
  }
  ButtonData* data = dataOf(hwnd);
  if (!data) return DefWindowProc(hwnd, msg, wParam, lParam);
  DWORD kind = kindOf(hwnd);
  switch (msg) {
    case WM_GETDLGCODE:
      return dialogCodeOf(kind);
    case BM_GETCHECK:
      return hasCheck(kind) ? data->check : 0;
    case BM_SETCHECK:
      // Values above 2 are taken as 1; e.g. wParam 5 checks the box.
      if (hasCheck(kind)) setCheck(hwnd, *data, static_cast<UINT>(wParam) > 2 ? 1 : static_cast<UINT>(wParam));
      return 0;
    case BM_GETSTATE:
      // The low two bits are the check, 4 is highlighted and 8 is focused; e.g. a checked, focused
      // box gives 1 | 8 = 9.
      return (hasCheck(kind) ? data->check : 0) | (data->highlighted ? 4 : 0) | (GetFocus() == hwnd ? 8 : 0);
    case BM_SETSTATE:
      data->highlighted = wParam != 0;
      windowChanged(hwnd);
      return 0;
    case BM_SETSTYLE:
      window->style = (window->style & ~DWORD{0x0F}) | (static_cast<DWORD>(wParam) & 0x0F);
      windowChanged(hwnd);
      return 0;
    case BM_CLICK:
      click(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A group box neither takes the focus nor starts a press.
      if (kind == BS_GROUPBOX) return 0;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (dataOf(hwnd)) dataOf(hwnd)->pressed = true;
      return 0;
    case WM_LBUTTONUP:
      // A click needs a press and a release on this button; a release without an earlier press
      // does nothing.
      if (data->pressed) {
        data->pressed = false;
        click(hwnd);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) data->pressed = true;
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && data->pressed) {
        data->pressed = false;
        click(hwnd);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Any focus change cancels a pending press, so a later key-up or button-up does not click.
      data->pressed = false;
      windowChanged(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace tl::user
