/*
 * Keeps a process-wide table of armed faults keyed by operation name; each entry counts its calls
 * and fails the Nth, and with andLater every call after it. injectFault and stallOnFault both
 * count through countCall under the one mutex. stallOnFault then waits on the condition variable
 * until its name leaves the table, which clearFaults does for every name at once before notifying.
 * armFault replaces any earlier arming of a name and restarts its count; armFaultsFromSpec turns a
 * comma list into armFault calls.
 */
#include "runtime/fault_injection.h"

#include <charconv>
#include <condition_variable>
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
  std::condition_variable cleared;
  // std::less<> lets a string_view operation be looked up without building a std::string.
  std::map<std::string, Fault, std::less<>> armed;
};

// Never destroyed: a thread stalled on a fault may still wait on it when the process exits.
Faults& theFaults() {
  static Faults& faults = *new Faults;
  return faults;
}

bool countCall(Faults& faults, std::string_view operation) {
  auto it = faults.armed.find(operation);
  if (it == faults.armed.end()) return false;
  Fault& fault = it->second;
  ++fault.calls;
  // Example: nth 2 fails only call 2; with andLater, calls 2, 3, 4 and on all fail. A name that is
  // not armed is never counted.
  return fault.calls == fault.nth || (fault.andLater && fault.calls > fault.nth);
}

}  // namespace

bool injectFault(std::string_view operation) {
  Faults& faults = theFaults();
  std::lock_guard lock(faults.mutex);
  return countCall(faults, operation);
}

void stallOnFault(std::string_view operation) {
  Faults& faults = theFaults();
  std::unique_lock lock(faults.mutex);
  if (!countCall(faults, operation)) return;
  // Only clearFaults removes entries, so arming the name again leaves the thread waiting.
  faults.cleared.wait(lock, [&] { return faults.armed.find(operation) == faults.armed.end(); });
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
    // Doubled or trailing commas give empty items, which are skipped.
    if (item.empty()) continue;
    size_t colon = item.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view count = item.substr(colon + 1);
    bool andLater = !count.empty() && count.back() == '+';
    if (andLater) count.remove_suffix(1);
    unsigned nth = 0;
    auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), nth);
    // An item that does not parse ends the parse, but the items armed before it stay armed.
    if (ec != std::errc{} || end != count.data() + count.size() || nth == 0) return false;
    armFault(std::string(item.substr(0, colon)), nth, andLater);
  }
  return true;
}

void clearFaults() {
  Faults& faults = theFaults();
  std::lock_guard lock(faults.mutex);
  faults.armed.clear();
  faults.cleared.notify_all();
}

}  // namespace tl::runtime
