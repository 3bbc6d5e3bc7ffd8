// The program's side of the tracker-module decoder: libopenmpt is loaded at the first use.
#include <algorithm>

#include "host/module/module_decoder.h"
#include "runtime/host_module.h"

namespace tl::host::module {
namespace {

const ModuleLibrary* library() {
  auto entry = reinterpret_cast<ModuleLibraryEntry>(runtime::hostModuleEntry(kModuleLibraryName, kModuleLibraryEntry));
  return entry ? entry() : nullptr;
}

}  // namespace

const std::vector<std::string>& moduleExtensions() {
  static const std::vector<std::string> extensions = [] {
    const ModuleLibrary* loaded = library();
    return loaded ? loaded->extensions() : std::vector<std::string>{};
  }();
  return extensions;
}

bool readsModuleExtension(std::string_view extension) {
  const auto& all = moduleExtensions();
  return std::find(all.begin(), all.end(), extension) != all.end();
}

std::unique_ptr<ModuleDecoder> ModuleDecoder::open(const std::string& hostPath, int sampleRateHz, std::string* why) {
  const ModuleLibrary* loaded = library();
  if (!loaded) {
    if (why) *why = "the tracker-module library cannot be loaded";
    return nullptr;
  }
  return std::unique_ptr<ModuleDecoder>(loaded->open(hostPath, sampleRateHz, why));
}

}  // namespace tl::host::module
