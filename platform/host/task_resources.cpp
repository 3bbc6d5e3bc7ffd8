/*
 * Reads how many global and local blocks are live and how many MMIO files, wave devices and MCI
 * devices are open, then writes those five counts into a JSON event under fixed keys.
 */
#include "task_resources.h"

namespace tl::host {

TaskResources currentTaskResources() {
  return TaskResources{kernel::liveGlobalBlocks(), kernel::liveLocalBlocks(), mmsystem::openMmioFiles(),
                       mmsystem::openWaveDevices(), mmsystem::openMciDevices()};
}

void addTaskResources(Json& event, const TaskResources& resources) {
  event["global_blocks"] = resources.globalBlocks;
  event["local_blocks"] = resources.localBlocks;
  event["files"] = resources.files;
  event["wave_devices"] = resources.waveDevices;
  event["mci_devices"] = resources.mciDevices;
}

}  // namespace tl::host
