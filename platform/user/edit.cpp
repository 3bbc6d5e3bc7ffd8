// The single-line edit control: text, selection and caret, typing, the text limit.
#include <algorithm>

#include "base/text.h"
#include "user/controls.h"
#include "user_internal.h"

namespace tl::user {
namespace {

// The limit counts bytes of UTF-8 text, not characters; EM_LIMITTEXT replaces it for this control.
constexpr size_t kDefaultLimit = 30000;

// Per-control state, attached at WM_CREATE. Anchor and caret are byte offsets into window.text;
// the selection runs between them in either order and is empty when they are equal.
struct EditData : ControlData {
  ControlKind kind() const override { return ControlKind::Edit; }
  size_t anchor = 0;
  size_t caret = 0;
  size_t limit = kDefaultLimit;
  unsigned textSets = 0;  // how often WM_SETTEXT replaced the text
};

// Null when the window has no control data or data of another kind; editWindowProc then hands the
// message to DefWindowProc.
EditData* dataOf(Window& window) { return dynamic_cast<EditData*>(window.control.get()); }

size_t selStart(const EditData& data) { return std::min(data.anchor, data.caret); }
size_t selEnd(const EditData& data) { return std::max(data.anchor, data.caret); }

// Replaces the selection; false (nothing changed) when the result would pass the limit.
bool replaceSelection(Window& window, EditData& data, std::string insert) {
  // Case is converted before the limit test, so the test sees the converted length; with both
  // styles set, lower case wins.
  if (window.style & ES_UPPERCASE) insert = base::upperCaseOf(insert);
  if (window.style & ES_LOWERCASE) insert = base::foldCaseOf(insert);
  size_t start = selStart(data), end = selEnd(data);
  // Example: text of 10 bytes, 3 selected, 5 inserted gives 12, refused when the limit is under
  // 12. end - start never exceeds the text's size, so this cannot wrap.
  if (window.text.size() - (end - start) + insert.size() > data.limit) return false;
  window.text.replace(start, end - start, insert);
  data.anchor = data.caret = start + insert.size();
  // No EN_ notification here: typing adds EN_UPDATE and EN_CHANGE through userChanged, while
  // EM_REPLACESEL sends none.
  windowChanged(window.handle);
  return true;
}

void userChanged(HWND hwnd) {
  notifyParent(hwnd, EN_UPDATE);
  notifyParent(hwnd, EN_CHANGE);
}

void typeCharacter(Window& window, EditData& data, unsigned code) {
  HWND hwnd = window.handle;
  if (window.style & ES_READONLY) return;
  if (code == VK_BACK) {
    // With no selection, Backspace first selects the character before the caret by moving the
    // anchor; if the selection is still empty, nothing is deleted and nothing is sent.
    if (selStart(data) == selEnd(data)) data.anchor = base::previousUtf8Char(window.text, data.caret);
    if (selStart(data) == selEnd(data)) return;
    replaceSelection(window, data, "");
    userChanged(hwnd);
    return;
  }
  // Enter, Tab and the other control characters, and DEL, are dropped without a notification.
  if (code < 0x20 || code == 0x7F) return;
  // A refused insert leaves text and selection as they were and sends EN_MAXTEXT instead of
  // EN_CHANGE.
  if (!replaceSelection(window, data, base::encodeUtf8(code))) {
    notifyParent(hwnd, EN_MAXTEXT);
    return;
  }
  userChanged(hwnd);
}

void pressKey(Window& window, EditData& data, WPARAM key) {
  bool extend = keyIsDown(VK_SHIFT);
  size_t caret = data.caret;
  switch (key) {
    case VK_HOME:
      caret = 0;
      break;
    case VK_END:
      caret = window.text.size();
      break;
    case VK_LEFT:
      // Without Shift, Left on a selection collapses it to its start rather than stepping past a
      // character; Right does the same at the end.
      caret = (!extend && selStart(data) != selEnd(data)) ? selStart(data) : base::previousUtf8Char(window.text, caret);
      break;
    case VK_RIGHT:
      caret = (!extend && selStart(data) != selEnd(data)) ? selEnd(data) : base::nextUtf8Char(window.text, caret);
      break;
    case VK_DELETE:
      if (window.style & ES_READONLY) return;
      // Delete selects forward by moving the caret, where Backspace moves the anchor back.
      if (selStart(data) == selEnd(data)) data.caret = base::nextUtf8Char(window.text, data.caret);
      if (selStart(data) == selEnd(data)) return;
      replaceSelection(window, data, "");
      userChanged(window.handle);
      return;
    default:
      return;
  }
  data.caret = caret;
  // Without Shift the selection collapses onto the new caret; with Shift the anchor stays put.
  if (!extend) data.anchor = caret;
  windowChanged(window.handle);
}

}  // namespace

LRESULT editWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* window = findWindow(hwnd);
  if (!window) return 0;
  if (msg == WM_CREATE) {
    auto data = std::make_unique<EditData>();
    data->anchor = data->caret = 0;
    window->control = std::move(data);
    return 0;
  }
  EditData* data = dataOf(*window);
  if (!data) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      // A field whose whole text is selected stays wholly selected, so that typing still replaces it.
      bool wholeSelected = !window->text.empty() && selStart(*data) == 0 && selEnd(*data) == window->text.size();
      window->text = textOf(reinterpret_cast<LPCSTR>(lParam));
      data->anchor = 0;
      // Otherwise both offsets are 0, so the new text shows from its start.
      data->caret = wholeSelected ? window->text.size() : 0;
      ++data->textSets;
      windowChanged(hwnd);
      return TRUE;
    }
    case EM_GETSEL:
      // Each offset is truncated to 16 bits.
      return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(selStart(*data), selEnd(*data))));
    case EM_SETSEL: {
      // The 16-bit form: start in the low word, end in the high word; an end past the text means its end.
      size_t length = window->text.size();
      size_t start = LOWORD(lParam), end = HIWORD(lParam);
      // A start of 0xFFFF clears the selection at the caret. Example: text "abc" with start 1 and
      // end 0xFFFF clamps to anchor 1, caret 3.
      if (start == 0xFFFF) start = end = data->caret;
      data->anchor = std::min(start, length);
      data->caret = std::min(end, length);
      windowChanged(hwnd);
      return TRUE;
    }
    case EM_REPLACESEL:
      replaceSelection(*window, *data, textOf(reinterpret_cast<LPCSTR>(lParam)));
      return 0;
    case EM_LIMITTEXT:
      // A new limit does not trim text already present, and WM_SETTEXT does not check it.
      data->limit = wParam == 0 ? 0x7FFE : static_cast<size_t>(wParam);
      return 0;
    case WM_CHAR:
      typeCharacter(*window, *data, static_cast<unsigned>(wParam));
      return 0;
    case WM_KEYDOWN:
      pressKey(*window, *data, wParam);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      // SetFocus sends messages whose handlers may destroy the window or its data, so both are
      // looked up again.
      if (!(window = findWindow(hwnd)) || !(data = dataOf(*window))) return 0;
      Window* parent = findWindow(window->parent);
      // Example: baseX 8 and a click at x = 20 give column 2, so the caret lands after the second
      // character. A negative x gives a negative column and position 0.
      int charWidth = parent && parent->dialog ? std::max(1, parent->dialog->baseX) : 8;
      size_t pos = 0;
      for (int column = static_cast<int16_t>(LOWORD(lParam)) / charWidth; column > 0 && pos < window->text.size();
           --column)
        pos = base::nextUtf8Char(window->text, pos);
      data->anchor = data->caret = pos;
      windowChanged(hwnd);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      data->anchor = 0;
      data->caret = window->text.size();
      windowChanged(hwnd);
      return 0;
    case WM_SETFOCUS:
      notifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      notifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// 0 for any window that is not an edit control.
unsigned editTextSets(HWND edit) {
  Window* window = findWindow(edit);
  EditData* data = window ? dataOf(*window) : nullptr;
  return data ? data->textSets : 0;
}

}  // namespace tl::user
