#include "runtime/task_resources.h"

namespace tl::runtime {

namespace {

std::function<TaskResources()>& counter() {
  static std::function<TaskResources()> connected;
  return connected;
}

}  // namespace

void setTaskResourceCounter(std::function<TaskResources()> newCounter) { counter() = std::move(newCounter); }

TaskResources currentTaskResources() { return counter() ? counter()() : TaskResources{}; }

void addTaskResources(Json& event, const TaskResources& resources) {
  event["global_blocks"] = resources.globalBlocks;
  event["local_blocks"] = resources.localBlocks;
  event["files"] = resources.files;
  event["wave_devices"] = resources.waveDevices;
  event["mci_devices"] = resources.mciDevices;
  event["video_windows"] = resources.videoWindows;
}

}  // namespace tl::runtime
