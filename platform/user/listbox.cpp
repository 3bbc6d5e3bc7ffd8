// The single-selection list box: LB_ messages, sorted insertion, and LBN_ notifications for what
// the user does (a click, a double click, the keyboard), never for the program's own LB_SETCURSEL.
#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "user/controls.h"
#include "listbox.h"
#include "listbox_items.h"
#include "user_internal.h"

namespace tl::user {
namespace {

// selection is -1 for none, and top is the index of the first visible row. itemHeight is the row
// height in pixels; it starts at 16 and is replaced at WM_CREATE by the parent dialog's baseY.
struct ListBoxData : ControlData {
  ControlKind kind() const override { return ControlKind::ListBox; }
  ListItems items;
  int selection = -1;
  int top = 0;
  int itemHeight = 16;
};

// The result is null when the window has no control data or data of another kind.
ListBoxData* dataOf(Window& window) { return dynamic_cast<ListBoxData*>(window.control.get()); }

// Indexes travel as 16-bit values, as they did: 0xFFFF is -1.
int indexParam(WPARAM wParam) { return static_cast<int16_t>(static_cast<WORD>(wParam)); }

// Only whole rows count, and there is always at least one. For example, 100 pixels at 16 per row
// gives 6 rows.
int visibleRows(const Window& window, const ListBoxData& data) {
  return std::max(1, static_cast<int>(window.rect.bottom - window.rect.top) / std::max(1, data.itemHeight));
}

// Scrolls as little as possible. For example, with 6 rows, top 0 and index 9, top becomes 4; with
// top 5 and index 2, top becomes 2.
void ensureVisible(const Window& window, ListBoxData& data, int index) {
  if (index < 0) return;
  int rows = visibleRows(window, data);
  if (index < data.top) data.top = index;
  if (index >= data.top + rows) data.top = index - rows + 1;
}

// For example, 10 items in 6 rows allow a top of at most 4; with fewer items than rows, top is 0.
void clampTop(const Window& window, ListBoxData& data) {
  data.top = std::clamp(data.top, 0, std::max(0, data.items.size() - visibleRows(window, data)));
}

// Inserts at `index`, or in sort order when `index` is -1; the index, or LB_ERRSPACE when full.
int insertAt(Window& window, ListBoxData& data, int index, LPARAM lParam) {
  if (data.items.size() >= kListBoxCapacity) return LB_ERRSPACE;
  std::string text = textOf(reinterpret_cast<LPCSTR>(lParam));
  if (index < 0)
    index = data.items.insertSorted(std::move(text));
  else
    data.items.insert(index, std::move(text));
  // An insertion at or before the selected row shifts the selection, so the same entry stays
  // selected.
  if (data.selection >= index) ++data.selection;
  windowChanged(window.handle);
  return index;
}

int find(const ListBoxData& data, WPARAM start, LPARAM lParam, bool exact) {
  const std::string key = base::foldCaseOf(textOf(reinterpret_cast<LPCSTR>(lParam)));
  int from = indexParam(start);
  // The search begins after the start index and wraps round; -1 searches from the top.
  from = (from < 0 || from >= data.items.size() - 1) ? 0 : from + 1;
  return data.items.findFrom(from, [&](const ListEntry& entry) {
    return exact ? entry.key == key : entry.key.starts_with(key);
  });
}

// This is the only path that sends LBN_SELCHANGE, and only under LBS_NOTIFY. It notifies even when
// `index` is already selected, as a click on the selected row does.
void userSelects(Window& window, ListBoxData& data, int index) {
  HWND hwnd = window.handle;
  if (index < 0 || index >= data.items.size()) return;
  data.selection = index;
  ensureVisible(window, data, index);
  windowChanged(hwnd);
  if (window.style & LBS_NOTIFY) notifyParent(hwnd, LBN_SELCHANGE);
}

// With no selection, every arrow key selects entry 0. The page keys move rows-1 entries. For
// example, with 6 rows, 20 items and entry 2 selected, PgDn selects 7.
void pressKey(Window& window, ListBoxData& data, WPARAM key) {
  int count = data.items.size();
  if (count == 0) return;
  int rows = visibleRows(window, data);
  int current = data.selection;
  int next = current;
  switch (key) {
    case VK_UP:
    case VK_LEFT:
      next = current < 0 ? 0 : std::max(0, current - 1);
      break;
    case VK_DOWN:
    case VK_RIGHT:
      next = current < 0 ? 0 : std::min(count - 1, current + 1);
      break;
    case VK_HOME:
      next = 0;
      break;
    case VK_END:
      next = count - 1;
      break;
    case VK_PRIOR:
      next = std::max(0, (current < 0 ? 0 : current) - (rows - 1));
      break;
    case VK_NEXT:
      next = std::min(count - 1, (current < 0 ? 0 : current) + (rows - 1));
      break;
    default:
      return;
  }
  if (next != current) userSelects(window, data, next);
}

}  // namespace

// `y` is in the control's client pixels. For example, with y 40, itemHeight 16 and top 3, the
// index is 3+2=5; a row past the last item gives -1.
int listBoxIndexAt(HWND hwnd, int y) {
  Window* window = findWindow(hwnd);
  ListBoxData* data = window ? dataOf(*window) : nullptr;
  if (!data || y < 0) return -1;
  int index = data->top + y / std::max(1, data->itemHeight);
  return index < data->items.size() ? index : -1;
}

std::optional<POINT> listBoxItemPoint(HWND hwnd, int index) {
  Window* window = findWindow(hwnd);
  ListBoxData* data = window ? dataOf(*window) : nullptr;
  if (!data || index < 0 || index >= data->items.size()) return std::nullopt;
  ensureVisible(*window, *data, index);
  // For example, with itemHeight 16, top 4 and index 9, the point is (2, 5*16+8) = (2,88), the
  // middle of that row.
  return POINT{2, (index - data->top) * data->itemHeight + data->itemHeight / 2};
}

LRESULT listBoxWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* window = findWindow(hwnd);
  if (!window) return 0;
  if (msg == WM_CREATE) {
    auto data = std::make_unique<ListBoxData>();
    Window* parent = findWindow(window->parent);
    if (parent && parent->dialog) data->itemHeight = std::max(1, parent->dialog->baseY);
    window->control = std::move(data);
    return 0;
  }
  ListBoxData* data = dataOf(*window);
  // Until WM_CREATE has made the data, every message goes to DefWindowProc.
  if (!data) return DefWindowProc(hwnd, msg, wParam, lParam);
  ListItems& items = data->items;
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
      return insertAt(*window, *data, (window->style & LBS_SORT) ? -1 : items.size(), lParam);
    case LB_INSERTSTRING: {
      int index = indexParam(wParam);
      // An index of -1 appends; any other index outside 0..count gives LB_ERR.
      if (index == -1) index = items.size();
      if (index < 0 || index > items.size()) return LB_ERR;
      return insertAt(*window, *data, index, lParam);
    }
    case LB_DELETESTRING: {
      int index = indexParam(wParam);
      if (index < 0 || index >= items.size()) return LB_ERR;
      items.erase(index);
      // Deleting the selected entry clears the selection, and entries after it shift down one. The
      // count left is returned.
      if (data->selection == index) {
        data->selection = -1;
      } else if (data->selection > index) {
        --data->selection;
      }
      clampTop(*window, *data);
      windowChanged(hwnd);
      return items.size();
    }
    case LB_RESETCONTENT:
      items.clear();
      data->selection = -1;
      data->top = 0;
      windowChanged(hwnd);
      return 0;
    case LB_SETCURSEL: {
      int index = indexParam(wParam);
      if (index < -1 || index >= items.size()) return LB_ERR;
      data->selection = index;
      ensureVisible(*window, *data, index);
      windowChanged(hwnd);
      // An index of -1 clears the selection and returns LB_ERR. No notification is sent, as for
      // the other program-side changes.
      return index < 0 ? LB_ERR : index;
    }
    case LB_GETCURSEL:
      return data->selection < 0 ? LB_ERR : data->selection;
    case LB_SETSEL:
      return LB_ERR;  // single-selection list boxes have no multiple selection
    case LB_GETSEL: {
      int index = indexParam(wParam);
      if (index < 0 || index >= items.size()) return LB_ERR;
      return index == data->selection ? 1 : 0;
    }
    case LB_GETTEXT: {
      int index = indexParam(wParam);
      if (index < 0 || index >= items.size()) return LB_ERR;
      const std::string& text = items.at(index);
      // A null buffer only asks for the length. Otherwise the text is copied with its terminator.
      if (auto* buffer = reinterpret_cast<LPSTR>(lParam)) std::memcpy(buffer, text.c_str(), text.size() + 1);
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETTEXTLEN: {
      int index = indexParam(wParam);
      if (index < 0 || index >= items.size()) return LB_ERR;
      return static_cast<LRESULT>(items.at(index).size());
    }
    case LB_GETCOUNT:
      return items.size();
    case LB_SELECTSTRING: {
      // The first entry after the start that begins with the text is selected, with no
      // notification.
      int index = find(*data, wParam, lParam, false);
      if (index < 0) return LB_ERR;
      data->selection = index;
      ensureVisible(*window, *data, index);
      windowChanged(hwnd);
      return index;
    }
    case LB_FINDSTRING:
      return find(*data, wParam, lParam, false);
    case LB_FINDSTRINGEXACT:
      return find(*data, wParam, lParam, true);
    case LB_GETTOPINDEX:
      return data->top;
    case LB_SETTOPINDEX: {
      int index = indexParam(wParam);
      // On an empty list only 0 is accepted. Any accepted index is then clamped so the last row
      // stays at the bottom.
      if (index < 0 || index >= std::max(1, items.size())) return LB_ERR;
      data->top = index;
      clampTop(*window, *data);
      windowChanged(hwnd);
      return 0;
    }
    case LB_DIR:
      return LB_ERR;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // SetFocus can run focus handlers, so the window and its data are looked up again before
      // they are used.
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (!(window = findWindow(hwnd)) || !(data = dataOf(*window))) return 0;
      // The row comes from the high word, sign-extended, so a point above the control gives -1.
      int index = listBoxIndexAt(hwnd, static_cast<int16_t>(HIWORD(lParam)));
      if (index < 0) return 0;
      // The button-down posted before a double click has already selected the row, so the double
      // click only notifies.
      if (msg == WM_LBUTTONDOWN) {
        userSelects(*window, *data, index);
      } else if (window->style & LBS_NOTIFY) {
        notifyParent(hwnd, LBN_DBLCLK);
      }
      return 0;
    }
    case WM_KEYDOWN:
      pressKey(*window, *data, wParam);
      return 0;
    case WM_CHAR: {
      // Control characters are ignored. The search starts after the current selection (0xFFFF,
      // that is -1, starts at the top), so pressing the same letter again steps through the
      // entries that begin with it.
      if (wParam < 0x20 || items.size() == 0) return 0;
      std::string prefix(1, static_cast<char>(wParam));
      int index = find(*data, static_cast<WPARAM>(static_cast<WORD>(data->selection)),
                       reinterpret_cast<LPARAM>(prefix.c_str()), false);
      if (index >= 0 && index != data->selection) userSelects(*window, *data, index);
      return 0;
    }
    // Focus notifications go to the parent whether or not LBS_NOTIFY is set.
    case WM_SETFOCUS:
      notifyParent(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      notifyParent(hwnd, LBN_KILLFOCUS);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

std::vector<std::string> listBoxItems(HWND hwnd) {
  std::vector<std::string> result;
  Window* window = findWindow(hwnd);
  ListBoxData* data = window ? dataOf(*window) : nullptr;
  if (!data) return result;
  result.reserve(static_cast<size_t>(data->items.size()));
  // The predicate never matches, so the walk from entry 0 gathers each entry's text as it goes.
  data->items.findFrom(0, [&](const ListEntry& entry) {
    result.push_back(entry.text);
    return false;
  });
  return result;
}

}  // namespace tl::user
