// What the task holds: for the automation command `resources` and the exit event.
#pragma once

#include <functional>

#include "runtime/event_log.h"

namespace tl::runtime {

struct TaskResources {
  int globalBlocks = 0;
  int localBlocks = 0;
  int files = 0;
  int waveDevices = 0;
  int mciDevices = 0;
  int videoWindows = 0;
};

// The start-up code connects the services' counters here; unconnected, the task holds nothing.
void setTaskResourceCounter(std::function<TaskResources()> counter);
TaskResources currentTaskResources();
// Adds "global_blocks", "local_blocks", "files", "wave_devices", "mci_devices" and
// "video_windows" (the display windows of open MCI devices) to an event.
void addTaskResources(LogRecord& event, const TaskResources& resources);

}  // namespace tl::runtime
