/*
 * Wires the services together at start-up and resets all of them for tests. connectServices
 * installs the callbacks through which the runtime reaches kernel block counts, MCI devices and
 * the mixer, hands USER's window directory to GDI and offers BWCC.DLL to the library loader.
 * resetTaskState calls it first, then clears each service in a fixed order.
 */
#include "crt/task_state.h"

#include "audio/mixer.h"
#include "bwcc/bwcc.h"
#include "gdi/gdi_task.h"
#include "gdi/window_directory.h"
#include "help/help_document.h"
#include "kernel/library.h"
#include "kernel/task.h"
#include "mmsystem/mci.h"
#include "runtime/clock.h"
#include "runtime/fault_injection.h"
#include "runtime/media_tags.h"
#include "runtime/media_timing.h"
#include "runtime/task_resources.h"
#include "runtime/worker.h"
#include "shell/drop.h"
#include "user/dialog_manager.h"
#include "user/window_directory.h"

namespace tl::crt {

void connectServices() {
  // The counter runs each time a report is made, so every report sees the counts of that moment.
  runtime::setTaskResourceCounter([] {
    return runtime::TaskResources{kernel::liveGlobalBlocks(), kernel::liveLocalBlocks(),
                                  mmsystem::openMmioFiles(),  mmsystem::openWaveDevices(),
                                  mmsystem::openMciDevices(), mmsystem::openDisplayWindows()};
  });
  mmsystem::connectUserHooks();
  mmsystem::registerBuiltInMciDrivers();
  gdi::connectWindowDirectory(&user::windowDirectory());
  runtime::setMediaTimingSource(mmsystem::openDeviceTiming);
  runtime::setMediaTagsSource(mmsystem::openDeviceTags);
  runtime::setMediaSeekControl(mmsystem::seekOpenDevice);
  runtime::setMediaVolumeControl([](double gain) { audio::theMixer().setGain(static_cast<float>(gain)); });
  kernel::provideLibrary(
      "BWCC.DLL", [] { return bwcc::registerClasses(); }, [] { bwcc::unregisterClasses(); });
}

void resetTaskState() {
  // Connecting first keeps a reset usable in a test that never ran start-up.
  connectServices();
  // Devices first: they post to windows and hold memory; then the windows, then the kernel.
  mmsystem::resetMci();
  help::resetHelp();
  shell::resetDrops();
  user::resetUser();
  gdi::resetGdi();
  kernel::resetTask();
  runtime::clearFaults();
  runtime::setWorkerStallLimit(runtime::kDefaultWorkerStallLimit);
  runtime::resetClock(true);
  audio::theMixer().setGain(1.0f);
}

}  // namespace tl::crt
