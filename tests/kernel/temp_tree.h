// A temporary folder tree for tests, removed with the fixture.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tl::testing {

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tonlark-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, which is why the pattern is a mutable
    // string. The created folder's path becomes root_.
    root_ = ::mkdtemp(pattern.data());
  }
  ~TempTree() {
    // The error_code overloads keep cleanup from throwing out of the destructor.
    std::error_code error;
    // Restore permissions taken away by a test so that everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      ::chmod(it->path().c_str(), it->is_directory() ? 0755 : 0644);
    }
    std::filesystem::remove_all(root_, error);
  }
  // Copying is deleted so that only one object ever removes the folder.
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  // Joins with "/" without checking, so the result can name something that does not exist yet.
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

  std::string dir(const std::string& relative) const {
    std::filesystem::create_directories(path(relative));
    return path(relative);
  }
  std::string file(const std::string& relative, const std::string& contents = "") const {
    // Parent folders are created first. Binary mode writes the contents byte for byte.
    std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
    std::ofstream(path(relative), std::ios::binary) << contents;
    return path(relative);
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    // A missing file leaves the stream failed, and the result is then an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string root_;
};

}  // namespace tl::testing
