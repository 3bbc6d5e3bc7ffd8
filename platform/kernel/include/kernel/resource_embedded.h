// The files built into the executable by res/CMakeLists.txt: the resource script, every file
// it names and the help file, each as its bytes.
#pragma once

#include <cstddef>
#include <span>

namespace tl::res {

struct EmbeddedFile {
  const char* name;  // as the script names it, such as "tonlark.ico"
  const unsigned char* data;
  std::size_t size;
};

// The program's own resources, as Windows finds them in the module: defined by the generated
// source of res/ (tl_resources), which the program links; the kernel only reads them.
std::span<const EmbeddedFile> embeddedFiles();

}  // namespace tl::res
