// Parts of the host that only some sessions need (the MIDI synthesizer, the compressed-audio
// decoder, the desktop bus) are shared modules loaded on first use, so that a session pays at
// start-up only for what it uses. A module is tonlark-NAME.so in lib/tonlark beside the player's
// bin/ directory (installed) or in lib/tonlark of the player's own directory (build tree), and
// exports one entry point. Modules stay loaded until the process ends.
#pragma once

#include <string>

namespace tl::runtime {

// The entry point `symbol` of module `name`, loading the module on the first call; null when it
// cannot be loaded, logged once per failed attempt as
// {"event":"module-error","module":NAME,"why":...}. Any thread.
void* hostModuleEntry(const std::string& name, const char* symbol);

// Looks for modules in `directory` only (test programs, which do not sit beside their modules);
// an empty directory restores the search beside the executable.
void setHostModuleDirectory(const std::string& directory);

}  // namespace tl::runtime
