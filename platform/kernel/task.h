// The task that the start-up code sets up before WinMain: drive table, current drive and
// directories, environment table, module file name, Windows directory.
#pragma once

#include <string>

namespace tl::host {
struct RuntimeConfig;
}

namespace tl::kernel {

// `executablePath` is the host path of the running program (for GetModuleFileName).
void initTask(const host::RuntimeConfig& config, const std::string& executablePath);
// Drops everything the task holds (for tests that start over).
void resetTask();

}  // namespace tl::kernel
