// The audio driver's state as the rest of the platform needs it.
#pragma once

namespace tl::host {

// True while a driver (sdl, null or wav:) is open and pulling from the mixer.
bool audioOutputOpen();

}  // namespace tl::host
