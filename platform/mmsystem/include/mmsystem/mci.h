// What MMSYSTEM holds for the task: counts for the task's resources, the timing of what its open
// device plays, the reset of the MCI device table for tests and the end of the task, what MMSYSTEM
// lends USER, and the product's MCI devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/media_tags.h"
#include "runtime/media_timing.h"

namespace tl::mmsystem {

int openMmioFiles();
int openWaveDevices();
int openMciDevices();
// The display windows of open MCI devices that still exist.
int openDisplayWindows();
// Program side: the length of the first open MCI device's element as its MCI_STATUS_LENGTH gives
// it, else the length of the blocks queued on an open waveform device (each played once).
// With the position of the first open device that keeps one (a stream of frames), else of the
// waveform device's blocks.
runtime::MediaTiming openDeviceTiming();
// Program side: the tags of the first open MCI device's element that has any (made valid); none
// when no open device read any.
runtime::MediaTags openDeviceTags();
// Moves the play of the first open device that keeps a position (else of the waveform device) to
// `positionUs`; false when it cannot seek. Its mode and notification stay as they were.
bool seekOpenDevice(int64_t positionUs);
// The blocks queued on an open waveform device (the program opens one at a time), each played
// once; none without one.
std::optional<int64_t> queuedWaveLengthUs();
// The time played of those blocks; none without one.
std::optional<int64_t> queuedWavePositionUs();
// Moves the waveform device's play within the block playing now; false with none to play.
bool seekQueuedWave(int64_t positionUs);
bool queuedWaveCanSeek();
// Closes every open device without notifications and starts the IDs at 1 again.
void resetMci();
// Lends USER the modal loop's delivery of MMSYSTEM's notifications and MessageBeep's tone.
void connectUserHooks();
// Whether an MCI device type takes files of `extension` (without the dot, any case).
bool mciTakesExtension(std::string_view extension);
// Registers the MCI device types the product plays (sequencer, digital audio, FFmpeg, module).
void registerBuiltInMciDrivers();

}  // namespace tl::mmsystem
