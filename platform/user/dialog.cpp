// Dialog boxes: templates to windows, the modal loop, DefDlgProc and the dialog item functions.
#include <cstdlib>
#include <deque>
#include <iterator>
#include <mutex>
#include <functional>
#include <vector>

#include "user/display_driver.h"
#include "kernel/profile_writes.h"
#include "runtime/event_log.h"
#include "user/controls.h"
#include "user/dialog_manager.h"
#include "user/input.h"
#include "user/session_end.h"
#include "user_internal.h"

namespace tl::user {
namespace {

// Once set by endRun, every modal loop stops and no new dialog starts until resetUser.
struct RunState {
  bool ended = false;
};

// Input handed in from any thread (a bus thread hands files over); the loop runs it.
struct PendingInput {
  std::mutex mutex;
  // A delivery returns true once it has been delivered; false keeps it queued for a later turn.
  std::deque<std::function<bool()>> deliveries;  // guarded by mutex
};

PendingInput& pendingInput() {
  static PendingInput instance;
  return instance;
}

RunState& runState() {
  static RunState instance;
  return instance;
}

// Dialog units become pixels: x units are quarters of baseX and y units are eighths of baseY. E.g.
// with baseX 8, x 10 gives 20 px. Right and bottom come from x+cx and y+cy, so rounding is not
// added up twice.
RECT toPixels(int x, int y, int cx, int cy, int baseX, int baseY) {
  auto px = [baseX](int units) { return units * baseX / 4; };
  auto py = [baseY](int units) { return units * baseY / 8; };
  return RECT{px(x), py(y), px(x + cx), py(y + cy)};
}

bool usableControl(HWND hwnd) {
  Window* control = findWindow(hwnd);
  return control && (control->style & WS_VISIBLE) && !(control->style & WS_DISABLED);
}

// The first child in template order that has WS_TABSTOP and is visible and enabled, or 0 when
// there is none.
HWND firstTabStop(HWND dialog) {
  Window* window = findWindow(dialog);
  if (!window) return 0;
  for (HWND child : window->children)
    if ((findWindow(child)->style & WS_TABSTOP) && usableControl(child)) return child;
  return 0;
}

// Messages for vanished windows are dropped, except a WM_TIMER with no window, which is meant for
// a timer procedure. A filter may swallow a message, and keys for a dialog go to the dialog
// manager instead of being dispatched.
void processLoopMessage(MSG& msg) {
  bool forTimerProc = msg.message == WM_TIMER && msg.hwnd == 0;
  if (!forTimerProc && !findWindow(msg.hwnd)) return;
  // Key state is tracked before the filter, so a swallowed key still counts for keyIsDown.
  trackKeyState(msg);
  if (callMessageFilter(MSGF_DIALOGBOX, msg)) return;
  HWND top = topLevelOf(msg.hwnd);
  Window* topWindow = findWindow(top);
  if (topWindow && topWindow->dialog && isDialogMessage(top, msg)) return;
  dispatchMessage(msg);
}

void logDialog(const std::string& name, const char* stateName, std::optional<int> result) {
  runtime::LogRecord event{{"event", "dialog"}, {"template", name}, {"state", stateName}};
  // Only the "end" record carries a result.
  if (result) event.set("result", *result);
  runtime::logEvent(event);
}

}  // namespace

HWND createDialog(const tl::res::DialogTemplate& dialogTemplate, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
  // All classes are looked up first, so a missing item class fails before any window exists.
  auto dialogClass = findClass(dialogTemplate.className.empty() ? kDialogClassName : dialogTemplate.className);
  if (!dialogClass) return 0;
  std::vector<std::shared_ptr<WindowClass>> itemClasses;
  for (const auto& item : dialogTemplate.items) {
    auto itemClass = findClass(item.className);
    if (!itemClass) return 0;
    itemClasses.push_back(std::move(itemClass));
  }
  DialogBaseUnits units = displayDriver().baseUnits(dialogTemplate.fontName, dialogTemplate.fontPointSize);
  // The dialog is top-level and starts hidden; runDialog shows it after WM_INITDIALOG.
  DWORD style = dialogTemplate.style & ~(WS_CHILD | WS_VISIBLE);
  RECT rect =
      toPixels(dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx, dialogTemplate.cy, units.baseX, units.baseY);
  // An owned dialog's template position counts from the owner's client area, unless the
  // template asks for screen coordinates.
  if (findWindow(owner) && !(dialogTemplate.style & DS_ABSALIGN)) {
    RECT ownerRect{};
    GetWindowRect(owner, &ownerRect);
    rect.left += ownerRect.left, rect.right += ownerRect.left;
    rect.top += ownerRect.top, rect.bottom += ownerRect.top;
  }
  HWND dialog = createWindowOfClass(dialogClass, dialogTemplate.caption.c_str(), style, rect, owner, 0, 0);
  if (!dialog) return 0;
  Window* window = findWindow(dialog);
  // Holds x, y, cx and cy in dialog units, not right and bottom edges.
  window->dialogUnitRect = RECT{dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx, dialogTemplate.cy};
  auto data = std::make_unique<DialogData>();
  data->templateName = dialogTemplate.name;
  data->baseX = units.baseX;
  data->baseY = units.baseY;
  window->dialog = std::move(data);
  for (size_t i = 0; i < dialogTemplate.items.size(); ++i) {
    const auto& item = dialogTemplate.items[i];
    RECT itemRect = toPixels(item.x, item.y, item.cx, item.cy, units.baseX, units.baseY);
    HWND control =
        createWindowOfClass(itemClasses[i], item.text.c_str(), item.style | WS_CHILD, itemRect, dialog, item.id, 0);
    // When an item fails, the dialog and the items already made are destroyed.
    if (!control) {
      DestroyWindow(dialog);
      return 0;
    }
    findWindow(control)->dialogUnitRect = RECT{item.x, item.y, item.cx, item.cy};
  }
  // The procedure is attached only now, so WM_INITDIALOG is the first message it receives;
  // messages sent while the items were created never reach it.
  findWindow(dialog)->dialog->dialogProc = dialogProc;
  HWND focus = firstTabStop(dialog);
  // wParam names the first tab stop; a nonzero answer asks for the default focus.
  LRESULT setFocus = SendMessage(dialog, WM_INITDIALOG, focus, initParam);
  // The procedure may have destroyed the dialog while handling WM_INITDIALOG.
  if (!findWindow(dialog)) return 0;
  if (setFocus) {
    // The procedure may have hidden or disabled the first tab stop meanwhile.
    if (!usableControl(focus)) focus = firstTabStop(dialog);
    if (focus) {
      focusControlAsTab(focus);
    } else {
      SetFocus(dialog);
    }
  }
  return dialog;
}

// May be called from any thread; deliveries keep the order in which they were added.
void addPendingInput(std::function<bool()> deliver) {
  PendingInput& pending = pendingInput();
  std::lock_guard lock(pending.mutex);
  pending.deliveries.push_back(std::move(deliver));
}

// Tries the queued deliveries in order and runs at most one that succeeds. Those that fail stay
// queued in their order, ahead of any added while they ran. Returns whether one succeeded.
bool deliverPendingInput() {
  // Each delivery runs without the lock (it sends messages); what is added meanwhile queues behind.
  PendingInput& pending = pendingInput();
  std::deque<std::function<bool()>> waiting;
  {
    std::lock_guard lock(pending.mutex);
    waiting.swap(pending.deliveries);
  }
  bool delivered = false;
  for (auto it = waiting.begin(); it != waiting.end(); ++it) {
    if ((*it)()) {
      waiting.erase(it);
      delivered = true;
      break;
    }
  }
  std::lock_guard lock(pending.mutex);
  // The older deliveries are put back ahead of the newcomers.
  waiting.insert(waiting.end(), std::make_move_iterator(pending.deliveries.begin()),
                 std::make_move_iterator(pending.deliveries.end()));
  pending.deliveries.swap(waiting);
  return delivered;
}

// Each turn goes in this priority: session end, due timers, one posted message, one pending paint,
// one pending input. Only when all are empty does it flush profile writes and idle until the next
// timer. An EndRun answer ends every loop.
void runModalLoop(HWND dialog) {
  const ModalLoopHook& hook = modalLoopHook();
  // The hook gets a way to wake the driver out of its idle wait.
  if (hook.starting) hook.starting([] { displayDriver().wake(); });
  for (;;) {
    Window* window = findWindow(dialog);
    // Stops when the dialog is gone, EndDialog has been called or the run has ended.
    if (!window || !window->dialog || window->dialog->ended || runState().ended) return;
    if (hook.eachTurn) hook.eachTurn();
    closeForSessionEnd(dialog);
    fireDueTimers();
    MSG msg;
    if (takePostedMessage(msg)) {
      processLoopMessage(msg);
      continue;
    }
    if (sendPendingPaint()) continue;
    if (deliverPendingInput()) continue;
    // What the program wrote to its profiles while handling its messages lands before it waits.
    kernel::flushProfileWrites();
    if (displayDriver().idle(IdleRequest{nextTimerDue()}) == IdleResult::EndRun) endRun();
  }
}

int runDialog(const tl::res::DialogTemplate& dialogTemplate, HWND owner, DLGPROC dialogProc) {
  // Answers -1 without creating anything once the run has ended; it also answers -1 when creation
  // fails.
  if (runState().ended) return -1;
  HWND ownerTop = topLevelOf(owner);
  // EnableWindow reports whether the owner was already disabled; such an owner stays disabled
  // afterwards.
  bool ownerWasDisabled = ownerTop ? EnableWindow(ownerTop, FALSE) : false;
  HWND dialog = createDialog(dialogTemplate, ownerTop, dialogProc, 0);
  if (!dialog) {
    if (ownerTop && !ownerWasDisabled) EnableWindow(ownerTop, TRUE);
    return -1;
  }
  Window* window = findWindow(dialog);
  // A dialog ended during WM_INITDIALOG is never shown and runs no loop, yet its result is still
  // returned.
  if (!window->dialog->ended) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    logDialog(dialogTemplate.name, "open", std::nullopt);
    runModalLoop(dialog);
  }
  window = findWindow(dialog);
  // -1 when the dialog was destroyed rather than ended.
  int result = (window && window->dialog && window->dialog->ended) ? window->dialog->result : -1;
  // The owner is enabled again before the dialog goes, so that the activation returns to it.
  if (ownerTop && !ownerWasDisabled) EnableWindow(ownerTop, TRUE);
  DestroyWindow(dialog);
  logDialog(dialogTemplate.name, "end", result);
  return result;
}

void endRun() { runState().ended = true; }

bool runEnded() { return runState().ended; }

std::string dialogTemplateName(HWND hwnd) {
  Window* window = findWindow(hwnd);
  return window && window->dialog ? window->dialog->templateName : std::string();
}

void resetUser() {
  // Windows are destroyed first, while their queues, focus, menus and classes still exist.
  destroyAllWindows();
  resetMessages();
  resetFocus();
  resetMenus();
  resetCursorsAndIcons();
  forgetDirectoryRead();
  resetClasses();
  resetSessionEnd();
  runState() = RunState{};
  std::lock_guard lock(pendingInput().mutex);
  pendingInput().deliveries.clear();
}

LRESULT dialogWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefDlgProc(hwnd, msg, wParam, lParam);
}

}  // namespace tl::user

using namespace tl::user;

int DialogBox(HINSTANCE, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc) {
  if (runEnded() || !lpszDlgTemp) return -1;
  const tl::res::DialogTemplate* dialogTemplate = tl::res::findDialog(tl::res::resourceName(lpszDlgTemp));
  if (!dialogTemplate) return -1;
  return runDialog(*dialogTemplate, hwndOwner, dlgprc);
}

void EndDialog(HWND hwndDlg, int nResult) {
  Window* window = findWindow(hwndDlg);
  if (!window || !window->dialog) return;
  // Only marks the dialog; the modal loop sees it on its next turn, and runDialog destroys the
  // window.
  window->dialog->ended = true;
  window->dialog->result = nResult;
}

LRESULT DefDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* window = findWindow(hwnd);
  if (!window) return 0;
  if (window->dialog && window->dialog->dialogProc) {
    // A nonzero answer means handled and is returned. The answer to WM_INITDIALOG is always
    // returned, because it decides the focus.
    BOOL handled = window->dialog->dialogProc(hwnd, msg, wParam, lParam);
    if (handled || msg == WM_INITDIALOG) return handled;
    // Looked up again because the procedure may have destroyed the window.
    window = findWindow(hwnd);
    if (!window) return 0;
  }
  switch (msg) {
    case WM_CLOSE:
      // A dialog closes as if its Cancel button had been pressed.
      PostMessage(hwnd, WM_COMMAND, IDCANCEL, MAKELPARAM(GetDlgItem(hwnd, IDCANCEL), BN_CLICKED));
      return 0;
    case WM_GETDLGCODE:
      // The dialog window itself asks for no keys.
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

HWND GetDlgItem(HWND hwndDlg, int idDlgItem) {
  Window* window = findWindow(hwndDlg);
  if (!window) return 0;
  for (HWND child : window->children) {
    Window* control = findWindow(child);
    // Only direct children are searched, comparing the low 16 bits; e.g. id -1 matches a control
    // whose id is 0xFFFF.
    if (control && static_cast<WORD>(control->id) == static_cast<WORD>(idDlgItem)) return child;
  }
  return 0;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* window = findWindow(hwnd);
  // Top-level windows answer 0 whatever their id.
  return window && (window->style & WS_CHILD) ? window->id : 0;
}

int GetDlgItemText(HWND hwndDlg, int idDlgItem, LPSTR lpsz, int cbMax) {
  HWND control = GetDlgItem(hwndDlg, idDlgItem);
  // A missing control yields an empty string.
  if (!control) return copyText("", lpsz, cbMax);
  return GetWindowText(control, lpsz, cbMax);
}

void SetDlgItemText(HWND hwndDlg, int idDlgItem, LPCSTR lpsz) { SetWindowText(GetDlgItem(hwndDlg, idDlgItem), lpsz); }

UINT GetDlgItemInt(HWND hwndDlg, int idDlgItem, BOOL FAR* lpfTranslated, BOOL fSigned) {
  if (lpfTranslated) *lpfTranslated = FALSE;
  char buffer[64];
  if (!GetDlgItem(hwndDlg, idDlgItem)) return 0;
  GetDlgItemText(hwndDlg, idDlgItem, buffer, sizeof buffer);
  char* end = nullptr;
  // Decimal only; strtol skips leading whitespace. Trailing spaces are allowed below, but any
  // other trailing character fails.
  long value = std::strtol(buffer, &end, 10);
  while (end && *end == ' ') ++end;
  // Accepts -32768 to 65535, and no negatives when unsigned; e.g. "70000" gives 0 and leaves the
  // flag FALSE.
  if (end == buffer || (end && *end) || (!fSigned && value < 0) || value > 65535 || value < -32768) return 0;
  if (lpfTranslated) *lpfTranslated = TRUE;
  return static_cast<UINT>(value);
}

void CheckDlgButton(HWND hwndDlg, int idButton, UINT uCheck) {
  SendDlgItemMessage(hwndDlg, idButton, BM_SETCHECK, uCheck, 0);
}

UINT IsDlgButtonChecked(HWND hwndDlg, int idButton) {
  return static_cast<UINT>(SendDlgItemMessage(hwndDlg, idButton, BM_GETCHECK, 0, 0));
}

void CheckRadioButton(HWND hwndDlg, int idFirstButton, int idLastButton, int idCheckButton) {
  // Every existing id in the range is set, checking only idCheckButton; missing ids are skipped.
  for (int id = idFirstButton; id <= idLastButton; ++id)
    if (GetDlgItem(hwndDlg, id)) CheckDlgButton(hwndDlg, id, id == idCheckButton ? 1 : 0);
}

LRESULT SendDlgItemMessage(HWND hwndDlg, int idDlgItem, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(hwndDlg, idDlgItem);
  return control ? SendMessage(control, uMsg, wParam, lParam) : 0;
}
