// The task that the start-up code sets up before WinMain: drive table, current drive and
// directories, environment table, module file name, Windows directory.
#pragma once

#include <string>

#include "wintypes.h"

namespace tl::runtime {
struct RuntimeConfig;
}

namespace tl::kernel {

// The instance handle of the program, as WinMain receives it.
constexpr HINSTANCE kTaskInstance = 0x0100;

// `executablePath` is the host path of the running program (for GetModuleFileName).
// The drive table is C: = $HOME and Z: = /, changed by the `[drives]` section of win.ini
// (a letter with an empty value removes it) and replaced whole by config.drives when set; when
// no drive then maps "/", Z: (or the last free letter) does.
void initTask(const runtime::RuntimeConfig& config, const std::string& executablePath);
// Memory blocks the task holds now.
int liveGlobalBlocks();
int liveLocalBlocks();
// Drops everything the task holds: drives, environment, module name, libraries, memory (for tests).
void resetTask();

}  // namespace tl::kernel
