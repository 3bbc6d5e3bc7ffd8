// MessageBox and MessageBeep. A message box is logged; a driver may answer it at once (headless),
// else it runs as a modal window of its own over a disabled owner.
#include "user/display_driver.h"
#include "runtime/event_log.h"
#include "user/dialog_manager.h"
#include "user_internal.h"

namespace tl::user {
namespace {

// Pairs of button id and label, in left-to-right order.
struct ButtonSet {
  std::vector<std::pair<int, const char*>> buttons;
};

// The low four bits of the style choose the set. Any value outside the named sets gets a single OK
// button.
ButtonSet buttonsFor(UINT style) {
  switch (style & 0x0F) {
    case MB_OKCANCEL:
      return {{{IDOK, "OK"}, {IDCANCEL, "Cancel"}}};
    case MB_ABORTRETRYIGNORE:
      return {{{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}}};
    case MB_YESNOCANCEL:
      return {{{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}};
    case MB_YESNO:
      return {{{IDYES, "&Yes"}, {IDNO, "&No"}}};
    case MB_RETRYCANCEL:
      return {{{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}}};
    default:
      return {{{IDOK, "OK"}}};
  }
}

// Bits 8 to 11 give the zero-based index of the default button, and an index past the set falls
// back to the first button. For example, MB_YESNO with MB_DEFBUTTON2 gives index 1, which is IDNO.
int defaultButtonOf(UINT style) {
  ButtonSet set = buttonsFor(style);
  size_t index = (style >> 8) & 0x0F;
  return set.buttons[index < set.buttons.size() ? index : 0].first;
}

// Any WM_COMMAND ends the box, with the button id from the low word of wParam as its result.
BOOL messageBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    if (Window* window = findWindow(hwnd)) window->isMessageBox = true;
    return TRUE;
  }
  if (msg == WM_COMMAND) {
    EndDialog(hwnd, static_cast<int>(LOWORD(wParam)));
    return TRUE;
  }
  return FALSE;
}

// The layout is in dialog units. Buttons are 40 wide with 10 between them, so n buttons span n *
// 50 - 10. For example, two buttons and 30 characters of text give a button span of 90 and a text
// width of 120, so cx = max(140, 110) = 140. Each line of text adds 8 to the height.
tl::res::DialogTemplate messageBoxTemplate(const std::string& caption, const std::string& text, UINT style) {
  tl::res::DialogTemplate box;
  box.name = "MessageBox";
  box.caption = caption;
  box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  box.fontName = "System";
  ButtonSet set = buttonsFor(style);
  int buttonsWidth = static_cast<int>(set.buttons.size()) * 50 - 10;
  int lines = 1;
  for (char c : text) lines += c == '\n';
  int textWidth = std::min(240, std::max(60, static_cast<int>(text.size()) * 4));
  box.cx = std::max(textWidth + 20, buttonsWidth + 20);
  box.cy = 8 * lines + 44;
  box.x = 40, box.y = 40;
  box.items.push_back({-1, "Static", text, WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 10, box.cx - 20, 8 * lines + 4});
  // The row of buttons is centred, and it sits 22 units above the bottom edge.
  int x = (box.cx - buttonsWidth) / 2;
  int defaultId = defaultButtonOf(style);
  for (const auto& [id, label] : set.buttons) {
    DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (id == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    box.items.push_back({id, "Button", label, buttonStyle, x, box.cy - 22, 40, 14});
    x += 50;
  }
  return box;
}

}  // namespace
}  // namespace tl::user

using namespace tl::user;

// The box is owned by the top-level window of `hwndParent`. A null title becomes "Error".
int MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle) {
  MessageBoxInfo info;
  info.owner = topLevelOf(hwndParent);
  info.caption = lpszTitle ? textOf(lpszTitle) : std::string("Error");
  info.text = textOf(lpszText);
  info.style = fuStyle;
  info.defaultButton = defaultButtonOf(fuStyle);
  // A box over a minimised owner would stand alone on the screen, its owner out of reach after it.
  if (info.owner && IsIconic(info.owner)) OpenIcon(info.owner);
  tl::runtime::logEvent(
      tl::runtime::LogRecord{{"event", "msgbox"}, {"caption", info.caption}, {"text", info.text}, {"style", fuStyle}});
  // After the run has ended, no box is shown, and the default button is answered.
  if (runEnded()) return info.defaultButton;
  if (auto answer = displayDriver().answerMessageBox(info)) return *answer;
  int result = runDialog(messageBoxTemplate(info.caption, info.text, fuStyle), info.owner, messageBoxProc);
  // A failed dialog, which returns a negative value, also yields the default button.
  return result < 0 ? info.defaultButton : result;
}

// The beep is logged first, and then it sounds only if a beep sound has been installed.
void MessageBeep(UINT uAlert) {
  tl::runtime::logEvent(tl::runtime::LogRecord{{"event", "beep"}, {"type", uAlert}});
  tl::user::soundBeep(uAlert);
}
