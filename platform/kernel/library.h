// Libraries the platform provides by name (LoadLibrary/FreeLibrary), and the module file name.
#pragma once

#include <string>

namespace tl::kernel {

// Load counts of the libraries (tests).
int libraryLoadCount(const std::string& name);
// Forgets every load; the classes of a loaded library are unregistered.
void resetLibraries();
// The executable as a DOS path, set by initTask.
const std::string& moduleFileName();

}  // namespace tl::kernel
