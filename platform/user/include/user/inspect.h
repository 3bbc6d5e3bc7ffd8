// A read-only view of the window model: what the automation's dump and a display driver show.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <windows.h>

#include "kernel/resources.h"

namespace tl::user {

enum class ControlKind { Other, Static, Button, Edit, ListBox };

struct MenuEntry {
  std::optional<std::string> text;  // none: a separator
  UINT id = 0;
  bool enabled = true;
};

struct ControlView {
  HWND hwnd = 0;
  int id = -1;
  std::string className;
  std::string text;
  DWORD style = 0;
  std::optional<RECT> dialogUnits;  // left, top, width, height as the template gives them
  RECT pixels{};                    // in the dialog's client area
  bool enabled = true;
  bool visible = true;
  bool focused = false;
  ControlKind kind = ControlKind::Other;
  UINT checked = 0;                // buttons
  bool isDefaultButton = false;    // the button Enter chooses
  std::vector<std::string> items;  // list boxes
  int selection = -1;              // list boxes
  int topIndex = 0;                // list boxes
  int selStart = 0, selEnd = 0;    // edits
  unsigned textSets = 0;           // edits: how often the program replaced the text
};

struct WindowView {
  HWND hwnd = 0;
  std::string templateName;
  std::string title;
  std::string className;
  bool iconic = false;
  bool enabled = true;
  bool visible = true;
  bool isMessageBox = false;
  HWND owner = 0;
  HWND lastFocus = 0;          // the control that had the focus when the window was last active
  int baseX = 0, baseY = 0;    // dialogs: pixels per 4 horizontal / 8 vertical dialog units
  std::optional<int> focusId;  // the control with the focus, if it is in this window
  std::string cursor;          // the class cursor: "arrow", "wait", "ibeam" or ""
  HICON icon = 0;              // the class icon
  std::vector<MenuEntry> menu;
  std::optional<RECT> dialogUnits;
  RECT pixels{};
  std::vector<ControlView> controls;  // template order
};

std::optional<WindowView> inspectWindow(HWND topLevel);
ControlView inspectControl(HWND control);
std::vector<MenuEntry> systemMenuEntries(HWND hwnd);
std::string cursorName(HCURSOR cursor);
const tl::res::Icon* iconResource(HICON icon);
// The window's controls, creation order (which is template order).
std::vector<HWND> childrenOf(HWND window);
// A dialog's pixels per 4 horizontal and 8 vertical dialog units; none for other windows.
std::optional<std::pair<int, int>> dialogBaseUnitsOf(HWND dialog);
// The owner of a top-level window, 0 for none.
HWND ownerOf(HWND topLevel);
// True when `hwnd` is `ancestor` or lies inside it.
bool isDescendant(HWND ancestor, HWND hwnd);
// The mnemonic letter of a caption ("&Open" gives 'o'), or 0.
char mnemonicOf(std::string_view text);
// The top-level window that input goes to: the active one, message boxes excluded.
HWND inputWindow();
// Every top-level window, in the order they were made.
std::vector<HWND> topLevelWindows();

}  // namespace tl::user
