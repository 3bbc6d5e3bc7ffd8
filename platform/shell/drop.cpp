// Drops of files: the windows that accept them and the drop handles that carry the paths.
#include "shell/drop.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "base/handle_table.h"
#include "kernel/dos_path.h"

#include <windows.h>
#include <shellapi.h>

namespace tl::shell {
namespace {

// One lock guards the accepting windows and the drops, so the handle table inside is unlocked.
class Drops {
 public:
  void accept(HWND hwnd, bool accept) {
    std::lock_guard lock(mutex_);
    if (accept) {
      accepting_.insert(hwnd);
    } else {
      accepting_.erase(hwnd);
    }
  }
  bool accepts(HWND hwnd) {
    std::lock_guard lock(mutex_);
    return accepting_.count(hwnd) > 0;
  }
  std::vector<HWND> accepting() {
    std::lock_guard lock(mutex_);
    return {accepting_.begin(), accepting_.end()};
  }
  HDROP add(std::vector<std::string> paths) {
    std::lock_guard lock(mutex_);
    return drops_.add(std::move(paths));
  }
  // The paths of a live drop, copied; nullopt for a stale handle.
  std::optional<std::vector<std::string>> paths(HDROP drop) {
    std::lock_guard lock(mutex_);
    std::vector<std::string>* found = drops_.find(drop);
    if (!found) return std::nullopt;
    return *found;
  }
  bool remove(HDROP drop) {
    std::lock_guard lock(mutex_);
    return drops_.remove(drop);
  }
  int live() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(drops_.size());
  }
  void reset() {
    std::lock_guard lock(mutex_);
    accepting_.clear();
    drops_.reset();
  }

 private:
  std::mutex mutex_;
  std::set<HWND> accepting_;
  base::HandleTable<std::vector<std::string>> drops_;
};

Drops& drops() {
  static Drops instance;
  return instance;
}

}  // namespace

bool acceptsDrops(HWND hwnd) { return drops().accepts(hwnd); }

bool deliverDrop(HWND hwnd, const std::vector<std::string>& hostPaths) {
  if (!acceptsDrops(hwnd)) return false;
  std::vector<std::string> dosPaths;
  for (const std::string& host : hostPaths) {
    if (std::optional<std::string> dos = kernel::dosPathForHost(host)) {
      dosPaths.push_back(*dos);
    } else {
      std::fprintf(stderr, "tonlark: dropped file %s is on no drive; left out\n", host.c_str());
    }
  }
  if (dosPaths.empty()) return false;
  HDROP drop = drops().add(std::move(dosPaths));
  if (drop == 0) return false;
  if (!PostMessage(hwnd, WM_DROPFILES, drop, 0)) {
    drops().remove(drop);
    return false;
  }
  return true;
}

bool dropOnAcceptingWindow(const std::vector<std::string>& hostPaths) {
  for (HWND hwnd : drops().accepting()) {
    if (IsWindow(hwnd) && IsWindowEnabled(hwnd)) {
      deliverDrop(hwnd, hostPaths);
      return true;
    }
  }
  return false;
}

int liveDrops() { return drops().live(); }

void resetDrops() { drops().reset(); }

}  // namespace tl::shell

void DragAcceptFiles(HWND hwnd, BOOL fAccept) { tl::shell::drops().accept(hwnd, fAccept != FALSE); }

// A path that does not fit the buffer is not cut into another path: 0 comes back and the
// buffer holds an empty string.
UINT DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cb) {
  std::optional<std::vector<std::string>> paths = tl::shell::drops().paths(hDrop);
  if (!paths) return 0;
  if (iFile == 0xFFFF || iFile == 0xFFFFFFFF) return static_cast<UINT>(paths->size());
  if (iFile >= paths->size()) return 0;
  const std::string& path = (*paths)[iFile];
  if (!lpszFile) return static_cast<UINT>(path.size());
  if (cb == 0) return 0;
  if (path.size() + 1 > cb) {
    lpszFile[0] = '\0';
    return 0;
  }
  std::memcpy(lpszFile, path.c_str(), path.size() + 1);
  return static_cast<UINT>(path.size());
}

void DragFinish(HDROP hDrop) { tl::shell::drops().remove(hDrop); }
