// The resource-script reader: the DIALOG, DIALOGEX, ICON and BITMAP statements of an .rc file,
// with #define, the window, dialog and control style names, comments and string escapes.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/resources.h"

namespace tl::res {

// A script or image that cannot be read; the text says where and why.
class ResourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An ICON or BITMAP statement: the resource name and the file it names.
struct FileResource {
  std::string name;
  std::string file;
};

struct ResourceScript {
  std::vector<DialogTemplate> dialogs;  // script order
  std::vector<FileResource> icons;
  std::vector<FileResource> bitmaps;
};

// Reads a whole script; throws ResourceError "<sourceName>:<line>: <what>" at the first fault.
ResourceScript parseResourceScript(std::string_view text, std::string_view sourceName = "script");

// Resource names compare without regard to case (ASCII).
bool sameResourceName(std::string_view a, std::string_view b);

}  // namespace tl::res
