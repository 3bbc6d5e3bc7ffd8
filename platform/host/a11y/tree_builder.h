// The program's side of the accessible tree: builds it from USER's view of the top-level windows,
// names each node's path, maps a path back to its window and control, and turns the difference
// between two trees into the events screen readers expect. Program thread only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "accessible_tree.h"
#include "user/display_driver.h"
#include "user/inspect.h"

namespace tl::host::a11y {

std::string windowNode(HWND topLevel);
std::string controlNode(HWND topLevel, HWND control);
std::string itemNode(HWND topLevel, HWND control, int index);
// The node of a window the display driver shows of its own; no request reaches it.
std::string driverWindowNode(const std::string& key);

// What a node path stands for: a window, a control of it, or an entry of a list box.
struct Target {
  HWND topLevel = 0;
  HWND control = 0;  // 0: the window itself
  int item = -1;     // -1: the control itself
};
std::optional<Target> targetOf(const std::string& node);

// A caption as a screen reader says it: the mnemonic marker gone ("&&" is a plain "&") and the
// spaces around trimmed.
std::string spokenText(const std::string& caption);

// Where the display shows each window: USER's windows by handle, and the driver's own windows.
struct Screen {
  std::map<HWND, user::ScreenPlacement> placements;  // a window without one: at its model pixels
  std::vector<user::DriverWindowView> driverWindows;
  bool operator==(const Screen&) const = default;
};

// The tree of `windows` (in creation order) and then the driver's windows; `active` is the
// active window.
Tree buildTree(const std::vector<user::WindowView>& windows, HWND active, const Screen& screen);

// The events that tell a screen reader how `before` became `after`, losses of a state before
// gains, so that the focus leaves one control before it enters the next.
std::vector<Event> eventsBetween(const Tree& before, const Tree& after);

}  // namespace tl::host::a11y
