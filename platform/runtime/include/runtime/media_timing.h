// The timing of what the task's open sound device plays, for the desktop's view of the player:
// MMSYSTEM answers, the desktop bus asks, and the start-up code connects the two, so that
// neither links the other. Program side only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace tl::runtime {

struct MediaTiming {
  std::optional<int64_t> lengthUs;    // none: nothing open, or the device does not know its length
  std::optional<int64_t> positionUs;  // none: nothing open, or the device keeps no position
  bool canSeek = false;               // seekMedia can move the open device's play now
};

// Unconnected, nothing is open.
void setMediaTimingSource(std::function<MediaTiming()> source);
MediaTiming currentMediaTiming();

// Moves the open device's play to `positionUs`; false when nothing open can seek there.
// Unconnected, nothing seeks.
void setMediaSeekControl(std::function<bool(int64_t positionUs)> control);
bool seekMedia(int64_t positionUs);

// The volume of everything the task plays, as a gain from 0 to 1 that the output applies; it is
// the desktop's setting, never stored. Unconnected, setting it does nothing.
void setMediaVolumeControl(std::function<void(double gain)> control);
void setMediaVolume(double gain);

}  // namespace tl::runtime
