// Opening a file for reading so that a FIFO, a device or a socket named like a file can neither
// block the caller nor stream without end: the open never waits, and anything that is not a
// regular file is refused before a byte is read.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tl::base {

enum class FileProblem {
  None,
  Missing,     // nothing by that name (or a path through something that is not a directory)
  NotRegular,  // a directory, FIFO, device or socket
  Unreadable,  // present but cannot be opened or read
  TooLarge,    // larger than the caller's limit
};

// A read-only descriptor of a regular file, closed with the object.
class RegularFile {
 public:
  // Opens `path` (following symbolic links) without blocking; `valid()` says whether it worked.
  static RegularFile open(const std::string& path);
  RegularFile() = default;  // holds no file

  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  bool valid() const { return fd_ >= 0; }
  FileProblem problem() const { return problem_; }
  int fd() const { return fd_; }
  // The status taken from the open descriptor: identity, size and times of what was opened.
  const struct stat& status() const { return status_; }
  int64_t size() const { return static_cast<int64_t>(status_.st_size); }
  // Gives up ownership of the descriptor; the caller closes it.
  int release();

  // Reads the whole file from the start. More than `maxBytes` (whatever the status said) is
  // TooLarge, so a file that grows while it is read still ends.
  FileProblem readAll(std::string& bytes, size_t maxBytes) const;

 private:
  RegularFile(int fd, FileProblem problem) : fd_(fd), problem_(problem) {}

  int fd_ = -1;
  FileProblem problem_ = FileProblem::Missing;
  struct stat status_ {};
};

// Reads a whole regular file of at most `maxBytes`.
FileProblem readRegularFile(const std::string& path, std::string& bytes, size_t maxBytes);

// Whether `path` names a regular file that this process can open for reading.
bool isReadableRegularFile(const std::string& path);

}  // namespace tl::base
