/*
 * Builds snapshots of a top-level window and its controls, by reading window-model fields and by
 * sending each control its own query messages. inspectWindow gathers the window's fields and then
 * calls inspectControl for each child in creation order. The remaining functions are small lookups
 * on the same model for the automation and the display drivers.
 */
#include "user/inspect.h"

#include "user/controls.h"
#include "user/dialog_manager.h"
#include "listbox.h"
#include "user_internal.h"

namespace tl::user {

// An unknown handle gives a default view with hwnd 0 and id -1. The id is the low 16 bits
// sign-extended, so 0xFFFF reads as -1.
ControlView inspectControl(HWND control) {
  ControlView view;
  Window* window = findWindow(control);
  if (!window) return view;
  view.hwnd = control;
  view.id = static_cast<int16_t>(static_cast<WORD>(window->id));
  view.className = window->windowClass->name;
  view.text = window->text;
  view.style = window->style;
  view.dialogUnits = window->dialogUnitRect;
  view.pixels = window->rect;
  view.enabled = !(window->style & WS_DISABLED);
  view.visible = window->style & WS_VISIBLE;
  view.focused = GetFocus() == control;
  // Sending WM_GETDLGCODE runs the control's window procedure. Its answer gives the kind for
  // windows without control data, and the default-button flag for buttons.
  LRESULT code = SendMessage(control, WM_GETDLGCODE, 0, 0);
  view.kind =
      window->control ? window->control->kind() : ((code & DLGC_STATIC) ? ControlKind::Static : ControlKind::Other);
  switch (view.kind) {
    case ControlKind::Button:
      view.checked = static_cast<UINT>(SendMessage(control, BM_GETCHECK, 0, 0));
      view.isDefaultButton = code & DLGC_DEFPUSHBUTTON;
      break;
    case ControlKind::ListBox: {
      view.items = listBoxItems(control);
      LRESULT selection = SendMessage(control, LB_GETCURSEL, 0, 0);
      // LB_ERR, meaning no selection, is reported as -1.
      view.selection = selection == LB_ERR ? -1 : static_cast<int>(selection);
      view.topIndex = static_cast<int>(SendMessage(control, LB_GETTOPINDEX, 0, 0));
      break;
    }
    case ControlKind::Edit: {
      auto selection = static_cast<DWORD>(SendMessage(control, EM_GETSEL, 0, 0));
      // EM_GETSEL packs the start into the low word and the end into the high word, so each is
      // read back as 16 bits.
      view.selStart = LOWORD(selection);
      view.selEnd = HIWORD(selection);
      view.textSets = editTextSets(control);
      break;
    }
    default:
      break;
  }
  return view;
}

// Child windows are not inspected as top-level windows.
std::optional<WindowView> inspectWindow(HWND topLevel) {
  Window* window = findWindow(topLevel);
  if (!window || (window->style & WS_CHILD)) return std::nullopt;
  WindowView view;
  view.hwnd = topLevel;
  view.templateName = dialogTemplateName(topLevel);
  view.title = window->text;
  view.className = window->windowClass->name;
  view.iconic = window->iconic;
  view.enabled = !(window->style & WS_DISABLED);
  view.visible = window->style & WS_VISIBLE;
  view.isMessageBox = window->isMessageBox;
  view.owner = window->owner;
  // A lastFocus whose window no longer exists is reported as 0.
  view.lastFocus = findWindow(window->lastFocus) ? window->lastFocus : 0;
  if (window->dialog) view.baseX = window->dialog->baseX, view.baseY = window->dialog->baseY;
  HWND focus = GetFocus();
  // focusId is left empty when the focus is in another window or nowhere.
  if (isDescendant(topLevel, focus)) view.focusId = static_cast<int16_t>(static_cast<WORD>(GetDlgCtrlID(focus)));
  view.cursor = cursorName(window->windowClass->cursor);
  view.icon = window->windowClass->icon;
  view.menu = systemMenuEntries(topLevel);
  view.dialogUnits = window->dialogUnitRect;
  view.pixels = window->rect;
  // The loop runs over a copy, so a control's message handling during inspectControl cannot change
  // the list being walked.
  std::vector<HWND> children = window->children;
  for (HWND child : children) view.controls.push_back(inspectControl(child));
  return view;
}

std::vector<HWND> childrenOf(HWND hwnd) {
  Window* window = findWindow(hwnd);
  return window ? window->children : std::vector<HWND>{};
}

std::optional<std::pair<int, int>> dialogBaseUnitsOf(HWND dialog) {
  Window* window = findWindow(dialog);
  if (!window || !window->dialog) return std::nullopt;
  return std::pair{window->dialog->baseX, window->dialog->baseY};
}

HWND ownerOf(HWND topLevel) {
  Window* window = findWindow(topLevel);
  return window ? window->owner : 0;
}

// When the active window is a message box, the owner chain is followed past every message box. The
// result is 0 when that chain ends without another window.
HWND inputWindow() {
  HWND active = GetActiveWindow();
  Window* window = findWindow(active);
  if (window && !window->isMessageBox) return active;
  // A message box is up: input goes to the window it belongs to.
  while (window && window->isMessageBox) window = findWindow(window->owner);
  return window ? window->handle : 0;
}

std::vector<HWND> topLevelWindows() { return windowTable().topLevels(); }

}  // namespace tl::user
