// System menus: the standard entries, RemoveMenu, AppendMenu and EnableMenuItem.
#include <map>

#include "user/inspect.h"
#include "user_internal.h"

namespace tl::user {
namespace {

// Only the gray and disabled bits are kept in `flags`. An item without text never matches a search
// by command.
struct MenuItem {
  std::optional<std::string> text;  // none: a separator
  UINT id = 0;
  UINT flags = 0;
};

struct Menu {
  HWND owner = 0;
  std::vector<MenuItem> items;
};

// Handles are counted from 1. GetSystemMenu skips 0 and any handle still in the map when it picks
// the next one.
struct MenuState {
  std::map<HMENU, Menu> menus;
  HMENU next = 1;
};

MenuState& state() {
  static MenuState instance;
  return instance;
}

// The pointer stays valid until that menu is erased, because std::map does not move its nodes.
Menu* findMenu(HMENU hmenu) {
  auto it = state().menus.find(hmenu);
  return it == state().menus.end() ? nullptr : &it->second;
}

// The six standard commands, all of them enabled.
std::vector<MenuItem> standardItems() {
  return {{"&Restore", SC_RESTORE, 0},   {"&Move", SC_MOVE, 0},         {"&Size", SC_SIZE, 0},
          {"Mi&nimize", SC_MINIMIZE, 0}, {"Ma&ximize", SC_MAXIMIZE, 0}, {"&Close", SC_CLOSE, 0}};
}

// With MF_BYPOSITION, `id` is a zero-based index that counts separators too. Otherwise the first
// text item with that command id is returned.
MenuItem* findItem(Menu& menu, UINT id, UINT flags) {
  if (flags & MF_BYPOSITION) return id < menu.items.size() ? &menu.items[id] : nullptr;
  for (MenuItem& item : menu.items)
    if (item.text && item.id == id) return &item;
  return nullptr;
}

}  // namespace

void destroySystemMenu(HWND hwnd) {
  Window* window = findWindow(hwnd);
  if (window && window->systemMenu) {
    state().menus.erase(window->systemMenu);
    window->systemMenu = 0;
  }
}

void resetMenus() { state() = MenuState{}; }

// If the window has a system menu but it has not been made yet, it is created here, so the
// standard commands count as present.
bool systemMenuHasEnabled(HWND hwnd, UINT command) {
  Window* window = findWindow(hwnd);
  if (!window || !(window->style & WS_SYSMENU)) return false;
  if (!window->systemMenu) GetSystemMenu(hwnd, FALSE);
  Menu* menu = findMenu(window->systemMenu);
  MenuItem* item = menu ? findItem(*menu, command, MF_BYCOMMAND) : nullptr;
  return item && !(item->flags & (MF_GRAYED | MF_DISABLED));
}

// Each entry reports an item as enabled when it has neither the gray nor the disabled bit.
// Separators appear with no text.
std::vector<MenuEntry> systemMenuEntries(HWND hwnd) {
  std::vector<MenuEntry> entries;
  Window* window = findWindow(hwnd);
  if (!window || !(window->style & WS_SYSMENU)) return entries;
  if (!window->systemMenu) GetSystemMenu(hwnd, FALSE);
  if (Menu* menu = findMenu(window->systemMenu))
    for (const MenuItem& item : menu->items)
      entries.push_back(MenuEntry{item.text, item.id, !(item.flags & (MF_GRAYED | MF_DISABLED))});
  return entries;
}

}  // namespace tl::user

using namespace tl::user;

// Child windows, and windows without WS_SYSMENU, get no menu. Reverting puts the standard items
// back into any existing menu, keeping its handle, and returns 0.
HMENU GetSystemMenu(HWND hwnd, BOOL fRevert) {
  Window* window = findWindow(hwnd);
  if (!window || (window->style & WS_CHILD) || !(window->style & WS_SYSMENU)) return 0;
  if (fRevert) {
    if (Menu* menu = findMenu(window->systemMenu)) menu->items = standardItems();
    windowChanged(hwnd);
    return 0;
  }
  // The menu is created lazily, on the first call that does not revert.
  if (!findMenu(window->systemMenu)) {
    MenuState& s = state();
    while (s.next == 0 || s.menus.count(s.next)) ++s.next;
    HMENU handle = s.next++;
    s.menus[handle] = Menu{hwnd, standardItems()};
    window->systemMenu = handle;
  }
  return window->systemMenu;
}

BOOL RemoveMenu(HMENU hmenu, UINT idItem, UINT fuFlags) {
  Menu* menu = findMenu(hmenu);
  if (!menu) return FALSE;
  MenuItem* item = findItem(*menu, idItem, fuFlags);
  if (!item) return FALSE;
  // Converts the item pointer back into its index in the vector so that it can be erased.
  menu->items.erase(menu->items.begin() + (item - menu->items.data()));
  windowChanged(menu->owner);
  return TRUE;
}

BOOL AppendMenu(HMENU hmenu, UINT fuFlags, UINT idNewItem, LPCSTR lpNewItem) {
  Menu* menu = findMenu(hmenu);
  if (!menu) return FALSE;
  MenuItem item;
  item.id = idNewItem;
  // Only the gray and disabled bits of the flags are stored. A separator keeps no text, so it can
  // be found only by position.
  item.flags = fuFlags & (MF_GRAYED | MF_DISABLED);
  if (!(fuFlags & MF_SEPARATOR)) item.text = textOf(lpNewItem);
  menu->items.push_back(std::move(item));
  windowChanged(menu->owner);
  return TRUE;
}

// `uEnable` both chooses lookup by command or by position and supplies the new gray and disabled
// bits. The return value is the item's previous bits, or -1 when there is no such item.
BOOL EnableMenuItem(HMENU hmenu, UINT idEnableItem, UINT uEnable) {
  Menu* menu = findMenu(hmenu);
  MenuItem* item = menu ? findItem(*menu, idEnableItem, uEnable) : nullptr;
  if (!item) return -1;
  UINT previous = item->flags & (MF_GRAYED | MF_DISABLED);
  item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  windowChanged(menu->owner);
  return static_cast<BOOL>(previous);
}
