/*
 * Builds the runtime settings from the TONLARK_ environment variables and keeps them in one
 * static. The static is read on the first call to runtimeConfig, and setRuntimeConfig overwrites
 * it. runtimeConfigFromEnvironment reads the environment afresh on each call.
 */
#include "runtime/runtime_config.h"

#include <cstdlib>
#include <string_view>

namespace tl::runtime {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable reads as empty, the same as one set to an empty string.
  return value ? value : "";
}

std::string defaultWindowsDir() {
  std::string dir = env("XDG_CONFIG_HOME");
  if (dir.empty()) {
    std::string home = env("HOME");
    // Example: HOME=/home/u and no XDG_CONFIG_HOME give /home/u/.config/tonlark; with neither set,
    // ./.config/tonlark.
    dir = (home.empty() ? std::string(".") : home) + "/.config";
  }
  return dir + "/tonlark";
}

RuntimeConfig& current() {
  // Read from the environment as it is at the first call.
  static RuntimeConfig config = runtimeConfigFromEnvironment();
  return config;
}

}  // namespace

RuntimeConfig runtimeConfigFromEnvironment() {
  RuntimeConfig config;
  config.scriptPath = env("TONLARK_SCRIPT");
  std::string display = env("TONLARK_DISPLAY");
  // A script makes the display headless whatever TONLARK_DISPLAY says.
  if (!config.scriptPath.empty() || display == "headless") config.display = DisplayKind::Headless;
  std::string audio = env("TONLARK_AUDIO");
  if (audio == "null") {
    config.audio = AudioKind::Null;
  } else if (std::string_view(audio).substr(0, 4) == "wav:") {
    config.audio = AudioKind::Wav;
    config.wavPath = audio.substr(4);
  } else if (!config.scriptPath.empty() || config.display == DisplayKind::Headless) {
    // A script implies the virtual clock; headless without a script has no sound card to pace it either.
    config.audio = AudioKind::Null;
  }
  config.logPath = env("TONLARK_LOG");
  config.windowsDir = env("TONLARK_WINDIR");
  if (config.windowsDir.empty()) config.windowsDir = defaultWindowsDir();
  config.drives = env("TONLARK_DRIVES");
  config.faults = env("TONLARK_FAULTS");
  return config;
}

const RuntimeConfig& runtimeConfig() { return current(); }

void setRuntimeConfig(const RuntimeConfig& config) { current() = config; }

}  // namespace tl::runtime
