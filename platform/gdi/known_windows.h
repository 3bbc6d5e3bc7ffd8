// GDI's questions about windows, answered by the connected window directory.
#pragma once

#include <string>

#include <wintypes.h>

namespace tl::gdi {

bool isLiveWindow(HWND hwnd);
std::string windowText(HWND hwnd);

}  // namespace tl::gdi
