// The names of the files opened in one folder while a watch is held, as inotify reports them:
// proof that a decoder read the file it was given and no other.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <set>
#include <string>

namespace tl::test {

class OpenWatch {
 public:
  explicit OpenWatch(const std::filesystem::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool valid() const { return fd_ >= 0; }

  // The files (not folders) opened since the last call.
  std::set<std::string> opened() {
    std::set<std::string> names;
    alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && !(event->mask & IN_ISDIR)) names.insert(event->name);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

}  // namespace tl::test
