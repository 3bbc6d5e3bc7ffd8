// The runtime's own settings, read from the environment (never from the program's command line).
#pragma once

#include <string>

namespace tl::runtime {

enum class DisplayKind { Sdl, Headless };
enum class AudioKind { Sdl, Null, Wav };

struct RuntimeConfig {
  DisplayKind display = DisplayKind::Sdl;
  AudioKind audio = AudioKind::Sdl;
  std::string scriptPath;  // empty: no script; "-": standard input
  std::string wavPath;     // with AudioKind::Wav
  std::string logPath;     // empty: standard output when a script runs, else no log
  std::string windowsDir;  // settings and win.ini
  std::string drives;      // TONLARK_DRIVES, overriding [drives]
  std::string faults;      // TONLARK_FAULTS
  bool virtualClock() const { return audio != AudioKind::Sdl; }
};

// TONLARK_DISPLAY, TONLARK_SCRIPT, TONLARK_AUDIO, TONLARK_LOG, TONLARK_WINDIR, TONLARK_DRIVES, TONLARK_FAULTS.
RuntimeConfig runtimeConfigFromEnvironment();
// The configuration of this process; tests may replace it.
const RuntimeConfig& runtimeConfig();
void setRuntimeConfig(const RuntimeConfig& config);

}  // namespace tl::runtime
