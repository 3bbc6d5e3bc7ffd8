#include "runtime/host_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "runtime/event_log.h"
#include "runtime/fault_injection.h"

namespace tl::runtime {
namespace {

namespace fs = std::filesystem;

struct Modules {
  std::mutex mutex;
  std::string directory;                // set by tests; empty: beside the executable
  std::map<std::string, void*> loaded;  // never unloaded: their objects may outlive any owner
};

Modules& theModules() {
  static Modules modules;
  return modules;
}

std::vector<fs::path> searchDirectories(const std::string& configured) {
  if (!configured.empty()) return {configured};
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  fs::path bin = executable.parent_path();
  return {bin.parent_path() / "lib" / "tonlark", bin / "lib" / "tonlark"};
}

void* openModule(const std::string& name, const std::string& directory, std::string& why) {
  std::string file = "tonlark-" + name + ".so";
  why = "not found";
  for (const fs::path& dir : searchDirectories(directory)) {
    fs::path candidate = dir / file;
    std::error_code error;
    if (!fs::exists(candidate, error)) continue;
    if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* message = dlerror();
    why = message ? message : "dlopen failed";
    return nullptr;
  }
  return nullptr;
}

}  // namespace

void* hostModuleEntry(const std::string& name, const char* symbol) {
  Modules& modules = theModules();
  std::string why;
  void* entry = nullptr;
  {
    std::lock_guard lock(modules.mutex);
    if (injectFault("hostModule")) {
      why = "fault injected";
    } else {
      void*& handle = modules.loaded[name];
      if (!handle) handle = openModule(name, modules.directory, why);
      if (handle) {
        entry = dlsym(handle, symbol);
        if (!entry) why = std::string("no entry point ") + symbol;
      }
    }
  }
  if (!entry) logEvent({{"event", "module-error"}, {"module", name}, {"why", why}});
  return entry;
}

void setHostModuleDirectory(const std::string& directory) {
  std::lock_guard lock(theModules().mutex);
  theModules().directory = directory;
}

}  // namespace tl::runtime
