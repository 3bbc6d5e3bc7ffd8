#include "profile_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>

#include "base/regular_file.h"

namespace tl::kernel {
namespace {

// A handful of files are read in a run (the program's own, win.ini); more are dropped oldest first.
constexpr size_t kMaxCachedFiles = 8;
// File times are only as fine as the file system's clock tick (a few milliseconds, seconds on
// some): a file changed within this time of its reading could change again without its stamp
// changing, so its parsed copy is not trusted.
constexpr time_t kRacyWindowSeconds = 2;

struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  explicit Stamp(const struct stat& status)
      : device(status.st_dev),
        inode(status.st_ino),
        size(status.st_size),
        modified(status.st_mtim),
        changed(status.st_ctim) {}
  bool operator==(const Stamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

struct Entry {
  Stamp stamp;
  std::shared_ptr<const ProfileText> text;
  uint64_t lastUse = 0;
};

class ProfileCache {
 public:
  std::shared_ptr<const ProfileText> find(const std::string& path, const Stamp& stamp) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(path);
    if (found == entries_.end() || !(found->second.stamp == stamp)) return nullptr;
    found->second.lastUse = ++uses_;
    return found->second.text;
  }

  void store(const std::string& path, const Stamp& stamp, std::shared_ptr<const ProfileText> text) {
    std::lock_guard lock(mutex_);
    entries_.erase(path);
    if (entries_.size() >= kMaxCachedFiles) {
      auto oldest = entries_.begin();
      for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->second.lastUse < oldest->second.lastUse) oldest = it;
      entries_.erase(oldest);
    }
    entries_.emplace(path, Entry{stamp, std::move(text), ++uses_});
  }

  void forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    entries_.erase(path);
  }

  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  uint64_t uses_ = 0;
};

ProfileCache& cache() {
  static ProfileCache instance;
  return instance;
}

bool settledBefore(const timespec& modified, const timespec& now) {
  return modified.tv_sec + kRacyWindowSeconds < now.tv_sec;
}

}  // namespace

LoadedProfile loadProfileFile(const std::string& path) {
  // Only a stat by name on the way in: a FIFO or device is never opened here.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    cache().forget(path);
    return {errno == ENOENT || errno == ENOTDIR ? ProfileRead::Missing : ProfileRead::Failed, nullptr};
  }
  if (auto cached = cache().find(path, Stamp(status))) return {ProfileRead::Read, cached};

  base::RegularFile file = base::RegularFile::open(path);
  if (!file.valid()) {
    cache().forget(path);
    return {file.problem() == base::FileProblem::Missing ? ProfileRead::Missing : ProfileRead::Failed, nullptr};
  }
  std::string bytes;
  if (file.readAll(bytes, kMaxProfileBytes) != base::FileProblem::None) {
    cache().forget(path);
    return {ProfileRead::Failed, nullptr};
  }
  auto text = std::make_shared<const ProfileText>(bytes);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The stamp of what was read, from the open file; kept only when the file has settled.
  if (settledBefore(file.status().st_mtim, now)) {
    cache().store(path, Stamp(file.status()), text);
  } else {
    cache().forget(path);
  }
  return {ProfileRead::Read, text};
}

void resetProfileCache() { cache().clear(); }

}  // namespace tl::kernel
