#include "base/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tl::base {

RegularFile RegularFile::open(const std::string& path) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer; O_NOCTTY: a terminal
  // named here never becomes the controlling one.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return RegularFile(-1, FileProblem::Missing);
    // A socket cannot be opened at all (ENXIO); it is still not a file.
    return RegularFile(-1, errno == ENXIO ? FileProblem::NotRegular : FileProblem::Unreadable);
  }
  RegularFile file(fd, FileProblem::None);
  if (::fstat(fd, &file.status_) != 0 || !S_ISREG(file.status_.st_mode)) {
    bool statusKnown = file.status_.st_mode != 0;
    ::close(file.release());
    file.problem_ = statusKnown ? FileProblem::NotRegular : FileProblem::Unreadable;
    return file;
  }
  // Reads of a regular file never block; the flag goes so that nobody downstream sees EAGAIN.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), problem_(other.problem_), status_(other.status_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    problem_ = other.problem_;
    status_ = other.status_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

int RegularFile::release() { return std::exchange(fd_, -1); }

FileProblem RegularFile::readAll(std::string& bytes, size_t maxBytes) const {
  if (!valid()) return problem_;
  bytes.clear();
  if (status_.st_size > 0 && static_cast<uint64_t>(status_.st_size) > maxBytes) return FileProblem::TooLarge;
  bytes.reserve(static_cast<size_t>(status_.st_size));
  char chunk[65536];
  off_t at = 0;
  for (;;) {
    ssize_t got = ::pread(fd_, chunk, sizeof chunk, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FileProblem::Unreadable;
    if (got == 0) return FileProblem::None;
    if (bytes.size() + static_cast<size_t>(got) > maxBytes) {
      bytes.clear();
      return FileProblem::TooLarge;
    }
    bytes.append(chunk, static_cast<size_t>(got));
    at += got;
  }
}

FileProblem readRegularFile(const std::string& path, std::string& bytes, size_t maxBytes) {
  return RegularFile::open(path).readAll(bytes, maxBytes);
}

bool isReadableRegularFile(const std::string& path) { return RegularFile::open(path).valid(); }

}  // namespace tl::base
