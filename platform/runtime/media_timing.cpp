/*
 * Holds the three hooks that carry timing, seeking and volume between the desktop side and the
 * sound device. Each hook is a static std::function that stays empty until its setter runs, and
 * each call checks for that before forwarding. Neither the setters nor the calls take a lock.
 */
#include "runtime/media_timing.h"

namespace tl::runtime {
namespace {

std::function<MediaTiming()>& connectedSource() {
  static std::function<MediaTiming()> source;
  return source;
}

std::function<void(double)>& connectedVolumeControl() {
  static std::function<void(double)> control;
  return control;
}

std::function<bool(int64_t)>& connectedSeekControl() {
  static std::function<bool(int64_t)> control;
  return control;
}

}  // namespace

void setMediaSeekControl(std::function<bool(int64_t positionUs)> control) {
  connectedSeekControl() = std::move(control);
}

// An empty control counts as a failed seek.
bool seekMedia(int64_t positionUs) { return connectedSeekControl() && connectedSeekControl()(positionUs); }

void setMediaVolumeControl(std::function<void(double gain)> control) { connectedVolumeControl() = std::move(control); }

void setMediaVolume(double gain) {
  if (connectedVolumeControl()) connectedVolumeControl()(gain);
}

void setMediaTimingSource(std::function<MediaTiming()> source) { connectedSource() = std::move(source); }

// With no source, both optionals are empty and canSeek is false.
MediaTiming currentMediaTiming() { return connectedSource() ? connectedSource()() : MediaTiming{}; }

}  // namespace tl::runtime
