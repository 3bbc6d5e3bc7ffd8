// What the task holds: for the automation command `resources` and the exit event.
#pragma once

#include "event_log.h"

namespace tl::kernel {
int liveGlobalBlocks();
int liveLocalBlocks();
}  // namespace tl::kernel

namespace tl::mmsystem {
int openMmioFiles();
int openWaveDevices();
int openMciDevices();
}  // namespace tl::mmsystem

namespace tl::host {

struct TaskResources {
  int globalBlocks = 0;
  int localBlocks = 0;
  int files = 0;
  int waveDevices = 0;
  int mciDevices = 0;
};

TaskResources currentTaskResources();
// Adds "global_blocks", "local_blocks", "files", "wave_devices", "mci_devices" to an event.
void addTaskResources(Json& event, const TaskResources& resources);

}  // namespace tl::host
