// Writes to profile files are kept in memory and land in their file together: WritePrivateProfileString
// records the change, and the file is replaced once for all its kept changes when it is flushed.
// A file is flushed before it is read again, by WritePrivateProfileString(NULL, NULL, NULL, file),
// when the program waits for input, and before it exits.
#pragma once

#include <string>

namespace tl::kernel {

// Writes every kept change to its file; false when a file could not be replaced (its changes are
// dropped, as a failed write is).
bool flushProfileWrites();
// Forgets the kept changes without writing them (tests).
void discardProfileWrites();
// Removes the temporaries that a writer killed between naming and renaming its new file left in
// `directory`, unless another writer holds the directory now (it removes them itself).
void removeStaleProfileTemporaries(const std::string& directory);

}  // namespace tl::kernel
