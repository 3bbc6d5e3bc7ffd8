// The resource-script reader: the DIALOG, DIALOGEX, ICON and BITMAP statements of an .rc file and
// user-defined resources of strings and numbers, with #define, #include, the window, dialog and
// control style names, comments and string escapes.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/resources.h"
#include "resource_script_lexer.h"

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
  std::vector<DataResource> data;
};

// Reads a whole script; throws ResourceError "<sourceName>:<line>: <what>" at the first fault.
// `readInclude` gives the headers it names in #include "name".
ResourceScript parseResourceScript(std::string_view text, std::string_view sourceName = "script",
                                   const IncludeReader& readInclude = {});

// Resource names compare without regard to case (ASCII).
bool sameResourceName(std::string_view a, std::string_view b);

}  // namespace tl::res
