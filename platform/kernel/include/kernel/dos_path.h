// The drive and path model: DOS drive letters mapped to host directories, a current drive
// for the task and a current directory per drive, DOS paths resolved to host paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl::kernel {

// Host path of a DOS path (drive letter optional, \ or /, relative to the task's current
// drive and directory), each existing component resolved case-insensitively, exact match first;
// the last component need not exist. nullopt when the path cannot name anything.
std::optional<std::string> resolveDosPath(std::string_view dosPath);
// The DOS path of a host path, through the drive that covers it most closely.
std::optional<std::string> dosPathForHost(std::string_view hostPath);

// The host path of `name` in the host directory `directory`: the exact name when it exists,
// else an entry equal to it without regard to case, else the name as given.
std::string hostEntryIgnoringCase(const std::string& directory, std::string_view name);

// The full DOS form of a DOS path ("C:\Sounds\song.wav"): drive letter upper case, `.` and
// `..` applied, existing components spelled as the host spells them. nullopt as resolveDosPath.
std::optional<std::string> fullDosPath(std::string_view dosPath);

// The drive table. A spec is "C=/some/dir;D=/other"; letters are case-insensitive.
struct DriveMapping {
  char letter;       // 'A' to 'Z'
  std::string root;  // host directory, without a trailing slash except for "/"
};
// Replaces the drive table; the current directory of every drive returns to its root and the
// current drive becomes the first drive when the old one is gone.
void setDriveTable(const std::vector<DriveMapping>& drives);
// Parses a spec; nullopt when malformed.
std::optional<std::vector<DriveMapping>> parseDriveSpec(std::string_view spec);
// The drive letters in order (upper case).
std::vector<char> driveLetters();
// The host root of a drive, nullopt when there is no such drive.
std::optional<std::string> driveRoot(char letter);

// The task's current drive (upper case), '\0' when the table is empty.
char currentDrive();
// False (nothing changed) when there is no such drive.
bool setCurrentDrive(char letter);
// The current directory of a drive in DOS form without the drive ("\Sounds", "\").
std::optional<std::string> currentDirectoryOf(char letter);
// The current drive and directory in DOS form ("C:\Sounds", "C:\").
std::string currentDosDirectory();
// Makes a DOS directory path (drive optional, relative or absolute) the current directory of
// its drive and that drive the current drive. False (nothing changed) when it does not name an
// existing, readable directory.
bool setCurrentDosDirectory(std::string_view dosPath);

// DOS wildcard matching: `*` and `?`, without regard to case; "*.*" matches every name, also
// one without a dot, and a final "." stands for "no extension".
bool matchesDosPattern(std::string_view name, std::string_view pattern);

// Whether a host file name can stand in a DOS path: not one with a backslash (a separator there)
// or a control character.
bool dosPathCanCarry(std::string_view name);

// Back to no drives, no current drive (tests).
void resetDrives();

}  // namespace tl::kernel
