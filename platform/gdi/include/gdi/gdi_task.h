// What GDI holds for the task.
#pragma once

namespace tl::gdi {

// Handles still held (bitmaps and DCs), for tests and leak checks.
int liveGdiObjects();
// Forgets every object and every window surface (tests that start over).
void resetGdi();

}  // namespace tl::gdi
