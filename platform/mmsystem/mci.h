// The Media Control Interface's device table, for tests and the end of the task.
#pragma once

namespace tl::mmsystem {

// Closes every open device without notifications and starts the IDs at 1 again.
void resetMci();

}  // namespace tl::mmsystem
