// The program's side of the tracker-module decoder: libopenmpt is loaded at the first use.
#include <algorithm>

#include "host/module/module_decoder.h"
#include "runtime/host_module.h"

namespace tl::host::module {

const std::vector<std::string>& moduleExtensions() {
  // Fetched once, at the first call. If the module cannot be loaded then, the list stays empty for
  // the rest of the run and every extension is refused.
  static const std::vector<std::string> extensions = [] {
    const ModuleLibrary* loaded = runtime::hostModule<ModuleLibrary>();
    return loaded ? loaded->extensions() : std::vector<std::string>{};
  }();
  return extensions;
}

bool readsModuleExtension(std::string_view extension) {
  const auto& all = moduleExtensions();
  // An exact, case-sensitive match against the lowercased list.
  return std::find(all.begin(), all.end(), extension) != all.end();
}

std::unique_ptr<ModuleDecoder> ModuleDecoder::open(const std::string& hostPath, int sampleRateHz, std::string* why) {
  // A failure to load the module leaves its reason in `why`.
  const ModuleLibrary* loaded = runtime::hostModule<ModuleLibrary>(why);
  return loaded ? loaded->open(hostPath, sampleRateHz, why) : nullptr;
}

}  // namespace tl::host::module
