// What the input path and the inspection of a list box need beyond its messages.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

namespace tl::user {

// The most entries a list box holds; LB_ADDSTRING answers LB_ERRSPACE past it.
constexpr int kListBoxCapacity = 32767;

// The entry under a point at client height `y`, or -1.
int listBoxIndexAt(HWND hwnd, int y);
// A client point on entry `index`, scrolling it into view first, as a user would.
std::optional<POINT> listBoxItemPoint(HWND hwnd, int index);
std::vector<std::string> listBoxItems(HWND hwnd);

}  // namespace tl::user
