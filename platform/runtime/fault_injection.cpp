#include "runtime/fault_injection.h"

#include <charconv>
#include <map>
#include <mutex>

namespace tl::runtime {
namespace {

struct Fault {
  unsigned calls = 0;
  unsigned nth = 0;
  bool andLater = false;
};

struct Faults {
  std::mutex mutex;
  std::map<std::string, Fault, std::less<>> armed;
};

Faults& theFaults() {
  static Faults faults;
  return faults;
}

}  // namespace

bool injectFault(std::string_view operation) {
  Faults& faults = theFaults();
  std::lock_guard lock(faults.mutex);
  auto it = faults.armed.find(operation);
  if (it == faults.armed.end()) return false;
  Fault& fault = it->second;
  ++fault.calls;
  return fault.calls == fault.nth || (fault.andLater && fault.calls > fault.nth);
}

void armFault(const std::string& operation, unsigned nthCall, bool andLater) {
  Faults& faults = theFaults();
  std::lock_guard lock(faults.mutex);
  faults.armed[operation] = Fault{0, nthCall, andLater};
}

bool armFaultsFromSpec(std::string_view spec) {
  while (!spec.empty()) {
    size_t comma = spec.find(',');
    std::string_view item = spec.substr(0, comma);
    spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
    if (item.empty()) continue;
    size_t colon = item.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view count = item.substr(colon + 1);
    bool andLater = !count.empty() && count.back() == '+';
    if (andLater) count.remove_suffix(1);
    unsigned nth = 0;
    auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), nth);
    if (ec != std::errc{} || end != count.data() + count.size() || nth == 0) return false;
    armFault(std::string(item.substr(0, colon)), nth, andLater);
  }
  return true;
}

void clearFaults() {
  Faults& faults = theFaults();
  std::lock_guard lock(faults.mutex);
  faults.armed.clear();
}

}  // namespace tl::runtime
