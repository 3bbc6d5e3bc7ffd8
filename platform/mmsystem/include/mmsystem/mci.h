// What MMSYSTEM holds for the task: counts for the task's resources, the reset of the MCI
// device table for tests and the end of the task, what MMSYSTEM lends USER, and the product's
// MCI devices.
#pragma once

namespace tl::mmsystem {

int openMmioFiles();
int openWaveDevices();
int openMciDevices();
// The display windows of open MCI devices that still exist.
int openDisplayWindows();
// Closes every open device without notifications and starts the IDs at 1 again.
void resetMci();
// Lends USER the modal loop's delivery of MMSYSTEM's notifications and MessageBeep's tone.
void connectUserHooks();
// Registers the MCI device types the product plays (sequencer, digital audio, FFmpeg, module).
void registerBuiltInMciDrivers();

}  // namespace tl::mmsystem
