// The platform set up in-process for the sound readers: headless, on the virtual clock, with
// drive Z: at the root directory, a window that receives MM_WOM_DONE and MM_MCINOTIFY and
// handles them as the player does, and the event log kept in memory. Shared by the tests, fuzz targets and
// benchmarks of sound/.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

namespace soundtest {

namespace fs = std::filesystem;

class SoundSession {
 public:
  // `capturePath` non-empty: the wav: driver writes the output there (finished at destruction).
  explicit SoundSession(const fs::path& workDir, bool keepLog = true, const std::string& capturePath = {});
  ~SoundSession();
  SoundSession(const SoundSession&) = delete;
  SoundSession& operator=(const SoundSession&) = delete;

  HWND window() const { return hwnd_; }
  // The DOS form of a host path (drive Z: is the root directory).
  static std::string dosPath(const fs::path& hostPath);

  std::string logText() const { return log_.str(); }
  void clearLog();

  // Moves the virtual clock on in 10 ms steps, handling what the devices post.
  void advance(uint32_t ms);
  // Advances until no waveform device is open; false when that did not happen within `limitMs`.
  bool runUntilDevicesClosed(uint32_t limitMs = 600000);
  int blocksDone() const;
  // MM_MCINOTIFY messages after which the completion test closed the device.
  int mciCompletions() const;

 private:
  HWND hwnd_ = 0;
  std::ostringstream log_;
};

}  // namespace soundtest
