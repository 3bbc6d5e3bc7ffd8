// USER's answers to what GDI asks of windows; the start-up code connects them to GDI.
#pragma once

#include "gdi/window_directory.h"

namespace tl::user {

const gdi::WindowDirectory& windowDirectory();

}  // namespace tl::user
