// The program's side of the synthesizer: the soundfont search, and the module loaded on demand.
#include "host/midi/sequencer.h"
#include "host/midi/synth.h"

#include <atomic>

#include "base/regular_file.h"
#include "runtime/host_module.h"

namespace tl::host::midi {
namespace {

// Tried in this order when nothing is configured; the first readable regular file wins.
constexpr const char* kDebianSoundfonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

// Set by synthModule once the module is found, so dropIdleSynths can reach it without loading it.
std::atomic<SynthModule*> loadedModule{nullptr};

bool isFile(const std::string& path) { return base::isReadableRegularFile(path); }

}  // namespace

std::optional<std::string> findSoundfont(const std::string& configured) {
  // A configured path is used alone: when it is not a readable regular file, the standard paths
  // are not tried.
  if (!configured.empty()) return isFile(configured) ? std::optional(configured) : std::nullopt;
  for (const char* path : kDebianSoundfonts)
    if (isFile(path)) return std::string(path);
  return std::nullopt;
}

SynthModule* synthModule() {
  SynthModule* module = runtime::hostModule<SynthModule>();
  if (module) loadedModule = module;
  return module;
}

void dropIdleSynths() {
  // Does nothing until synthModule has found the module.
  if (SynthModule* module = loadedModule.load()) module->dropIdleSynths();
}

}  // namespace tl::host::midi
