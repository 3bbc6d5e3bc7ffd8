/*
 * Opens shared modules by name, caches their handles and asks each module's entry for the object
 * of the requested interface and version. loadHostModule holds the mutex while it checks the
 * "hostModule" fault, opens the module through openModule and looks up the entry symbol. It calls
 * the entry only after releasing the lock. An opened handle stays in the map for the life of the
 * process, so later calls for that name skip the search.
 */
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
  // A configured directory replaces the search. Otherwise, for /opt/t/bin/player the places are
  // /opt/t joined with the install directory, then /opt/t/bin/lib/tonlark.
  if (!configured.empty()) return {configured};
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  // Without the executable's path there is nowhere to look, and the reason stays "not found".
  if (error) return {};
  fs::path bin = executable.parent_path();
  return {bin.parent_path() / TONLARK_MODULE_INSTALL_DIR, bin / "lib" / "tonlark"};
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
    // A file that exists but fails to open ends the search with dlopen's reason; the next
    // directory is not tried.
    return nullptr;
  }
  return nullptr;
}

}  // namespace

void* loadHostModule(const HostModuleAbi& abi, std::string* whyNot) {
  Modules& modules = theModules();
  std::string why;
  HostModuleEntry entry = nullptr;
  {
    std::lock_guard lock(modules.mutex);
    if (injectFault("hostModule")) {
      why = "fault injected";
    } else {
      // operator[] creates a null entry on first use; a failed open leaves it null, so a later
      // call tries again.
      void*& handle = modules.loaded[abi.name];
      if (!handle) handle = openModule(abi.name, modules.directory, why);
      if (handle) {
        entry = reinterpret_cast<HostModuleEntry>(dlsym(handle, kHostModuleEntry));
        if (!entry) why = std::string("no entry point ") + kHostModuleEntry;
      }
    }
  }
  void* object = entry ? entry(&abi) : nullptr;
  // offerHostModule returns null when the name or version differs from what the module was built
  // with.
  if (entry && !object) why = std::string("it does not offer ") + abi.name + " version " + std::to_string(abi.version);
  if (!object) {
    logEvent({{"event", "module-error"}, {"module", abi.name}, {"why", why}});
    if (whyNot) *whyNot = why;
  }
  return object;
}

void setHostModuleDirectory(const std::string& directory) {
  std::lock_guard lock(theModules().mutex);
  theModules().directory = directory;
}

}  // namespace tl::runtime
