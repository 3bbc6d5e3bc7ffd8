// Drops as the desktop delivers them: the automation command `drop` and the SDL display feed these.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

namespace tl::shell {

// True when the window accepts dropped files (DragAcceptFiles).
bool acceptsDrops(HWND hwnd);
// Turns host paths into DOS paths through the drive table, makes a drop handle and posts
// WM_DROPFILES to the window; false (nothing posted) when the window does not accept drops.
bool deliverDrop(HWND hwnd, const std::vector<std::string>& hostPaths);
// The files of the command line, as a desktop drop on the first enabled window that accepts
// drops; false (nothing done) while there is no such window.
bool dropOnAcceptingWindow(const std::vector<std::string>& hostPaths);
// Drop handles still held (not yet DragFinish'ed).
int liveDrops();
// Forgets every drop and every accepting window (tests).
void resetDrops();

}  // namespace tl::shell
