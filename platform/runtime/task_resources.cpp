/*
 * Holds the one connected resource counter and writes a TaskResources into log events as six named
 * fields.
 */
#include "runtime/task_resources.h"

namespace tl::runtime {

namespace {

std::function<TaskResources()>& counter() {
  static std::function<TaskResources()> connected;
  return connected;
}

}  // namespace

void setTaskResourceCounter(std::function<TaskResources()> newCounter) { counter() = std::move(newCounter); }

// With no counter connected, every count is 0.
TaskResources currentTaskResources() { return counter() ? counter()() : TaskResources{}; }

void addTaskResources(LogRecord& event, const TaskResources& resources) {
  // Each set appends its field, or overwrites in place a field the event already has under that
  // name.
  event.set("global_blocks", resources.globalBlocks);
  event.set("local_blocks", resources.localBlocks);
  event.set("files", resources.files);
  event.set("wave_devices", resources.waveDevices);
  event.set("mci_devices", resources.mciDevices);
  event.set("video_windows", resources.videoWindows);
}

}  // namespace tl::runtime
