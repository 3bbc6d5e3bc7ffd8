// The dialog manager's keyboard interface: Tab, Enter, Esc, arrows within a group, mnemonics.
#include "base/text.h"
#include "user_internal.h"

namespace tl::user {
namespace {

LRESULT dialogCode(HWND control, const MSG* msg = nullptr) {
  // With a message, its key and a pointer to it go along, so the control can answer per key.
  return SendMessage(control, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

bool usable(HWND control) {
  Window* window = findWindow(control);
  return window && (window->style & WS_VISIBLE) && !(window->style & WS_DISABLED);
}

// Labels and group boxes answer DLGC_STATIC.
bool isStatic(HWND control) { return dialogCode(control) & DLGC_STATIC; }

// Steps through `candidates` from `from` (or from the start) cyclically.
HWND step(const std::vector<HWND>& order, HWND from, bool backwards, auto accept) {
  // Tries each entry once, starting after `from` and wrapping round, so `from` itself is tried
  // last. When `from` is absent it starts at the first entry, or the last going backwards. E.g.
  // with 4 entries and `from` at 1: forward tries 2, 3, 0, 1 and backward tries 0, 3, 2, 1.
  if (order.empty()) return 0;
  size_t count = order.size();
  size_t start = count;
  for (size_t i = 0; i < count; ++i)
    if (order[i] == from) start = i;
  for (size_t n = 1; n <= count; ++n) {
    size_t index;
    if (start == count) {
      index = backwards ? count - n : n - 1;
    } else {
      index = backwards ? (start + count - n) % count : (start + n) % count;
    }
    if (accept(order[index])) return order[index];
  }
  return 0;
}

// The first child answering DLGC_DEFPUSHBUTTON, whether enabled or not.
HWND defaultButton(HWND dialog) {
  Window* window = findWindow(dialog);
  if (!window) return 0;
  for (HWND child : window->children)
    if (dialogCode(child) & DLGC_DEFPUSHBUTTON) return child;
  return 0;
}

void sendCommand(HWND dialog, int id, HWND control) {
  SendMessage(dialog, WM_COMMAND, static_cast<WORD>(id), MAKELPARAM(control, BN_CLICKED));
}

void pressEnter(HWND dialog) {
  HWND focus = GetFocus();
  // A push button with the focus answers Enter itself, unless it was disabled under the focus.
  if (isDescendant(dialog, focus) && (dialogCode(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
      usable(focus)) {
    sendCommand(dialog, GetDlgCtrlID(focus), focus);
    return;
  }
  // Without a default button, IDOK is sent even when no such control exists. A hidden or disabled
  // default button makes Enter do nothing.
  HWND button = defaultButton(dialog);
  if (!button) {
    sendCommand(dialog, IDOK, GetDlgItem(dialog, IDOK));
  } else if (usable(button)) {
    sendCommand(dialog, GetDlgCtrlID(button), button);
  }
}

bool actOnMnemonic(HWND dialog, char letter) {
  Window* window = findWindow(dialog);
  if (!window || !letter) return false;
  letter = base::foldCase(letter);
  HWND focus = GetFocus();
  // The search starts after the focused control, so pressing a letter shared by several items
  // moves through them in turn.
  HWND match = step(window->children, isDescendant(dialog, focus) ? focus : 0, false, [&](HWND child) {
    Window* item = findWindow(child);
    if (!item || !usable(child)) return false;
    LRESULT code = dialogCode(child);
    // Labels with SS_NOPREFIX have no mnemonic.
    if ((code & DLGC_STATIC) && (item->style & SS_NOPREFIX)) return false;
    return mnemonicOf(item->text) == letter;
  });
  if (!match) return false;
  LRESULT code = dialogCode(match);
  if (code & DLGC_STATIC) {
    // A label's mnemonic moves to the control that follows it.
    HWND next = step(window->children, match, false, [](HWND child) { return usable(child) && !isStatic(child); });
    if (next) focusControlAsTab(next);
  } else if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    // Push buttons click without taking the focus.
    SendMessage(match, BM_CLICK, 0, 0);
  } else if (code & DLGC_BUTTON) {
    // Check boxes and radio buttons take the focus, then click.
    SetFocus(match);
    SendMessage(match, BM_CLICK, 0, 0);
  } else {
    focusControlAsTab(match);
  }
  return true;
}

}  // namespace

// The controls of the group that holds `control`: from the WS_GROUP control at or before it to the next one.
std::vector<HWND> groupOf(HWND dialog, HWND control) {
  // E.g. children A(WS_GROUP) B C D(WS_GROUP) E: the group of C is A, B, C. The first child starts
  // a group even without WS_GROUP, and a control that is not a child gives an empty group.
  Window* window = findWindow(dialog);
  std::vector<HWND> group;
  if (!window) return group;
  bool found = false;
  for (HWND child : window->children) {
    Window* item = findWindow(child);
    if (!item) continue;
    if ((item->style & WS_GROUP) && !group.empty()) {
      if (found) break;
      group.clear();
    }
    group.push_back(child);
    if (child == control) found = true;
  }
  if (!found) group.clear();
  return group;
}

HWND nextTabStop(HWND dialog, HWND from, bool backwards) {
  Window* window = findWindow(dialog);
  if (!window) return 0;
  // Wraps round; with no focus inside, Tab starts at the first stop and Shift+Tab at the last.
  return step(window->children, from, backwards, [](HWND child) {
    Window* item = findWindow(child);
    return item && (item->style & WS_TABSTOP) && usable(child);
  });
}

HWND nextInGroup(HWND dialog, HWND from, bool backwards) {
  // Arrow keys skip labels and stay in the group, wrapping round at its ends.
  return step(groupOf(dialog, from), from, backwards, [](HWND child) { return usable(child) && !isStatic(child); });
}

void focusControlAsTab(HWND control) {
  SetFocus(control);
  // Controls that can select text get all of it selected, as when tabbing into an edit.
  if (dialogCode(control) & DLGC_HASSETSEL) SendMessage(control, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
}

bool isDialogMessage(HWND dialog, const MSG& msg) {
  // Only messages for the dialog or one of its descendants are taken.
  if (msg.hwnd != dialog && !isDescendant(dialog, msg.hwnd)) return false;
  HWND focus = GetFocus();
  bool focusInDialog = isDescendant(dialog, focus);
  switch (msg.message) {
    case WM_KEYDOWN:
      switch (msg.wParam) {
        case VK_TAB: {
          HWND next = nextTabStop(dialog, focusInDialog ? focus : 0, keyIsDown(VK_SHIFT));
          if (next) focusControlAsTab(next);
          return true;
        }
        case VK_RETURN:
          pressEnter(dialog);
          return true;
        case VK_ESCAPE:
          sendCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
          return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          // A control asked with this message may keep the arrows for itself.
          if (!focusInDialog || (dialogCode(focus, &msg) & DLGC_WANTARROWS)) return false;
          HWND next = nextInGroup(dialog, focus, msg.wParam == VK_LEFT || msg.wParam == VK_UP);
          if (next && next != focus) {
            SetFocus(next);
            // Moving onto a radio button clicks it, so arrows change the selection.
            if (dialogCode(next) & DLGC_RADIOBUTTON) SendMessage(next, BM_CLICK, 0, 0);
          }
          return true;
        }
        default:
          return false;
      }
    case WM_CHAR:
      // Characters go to a focused control that asks for them; otherwise they are tried as
      // mnemonics.
      if (focusInDialog && (dialogCode(focus, &msg) & DLGC_WANTCHARS)) return false;
      return actOnMnemonic(dialog, static_cast<char>(msg.wParam));
    case WM_SYSCHAR:
      // Alt+letter is always tried as a mnemonic.
      return actOnMnemonic(dialog, static_cast<char>(msg.wParam));
    default:
      return false;
  }
}

}  // namespace tl::user
