// Libraries the platform provides by name (LoadLibrary/FreeLibrary), and the module file name.
#pragma once

#include <functional>
#include <string>

namespace tl::kernel {

// A library the platform provides ("BWCC.DLL"): `attach` runs at its first load (false refuses the
// load), `detach` when the last load is freed. Until provided, LoadLibrary finds no such file.
bool provideLibrary(const std::string& name, std::function<bool()> attach, std::function<void()> detach);

// Load counts of the libraries (tests).
int libraryLoadCount(const std::string& name);
// Forgets every load; the classes of a loaded library are unregistered.
void resetLibraries();
// The executable as a DOS path, set by initTask.
const std::string& moduleFileName();

}  // namespace tl::kernel
