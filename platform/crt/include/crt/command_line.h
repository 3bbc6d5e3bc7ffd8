// The command line of the player: options, then the files to queue.
//   tonlark [FILE|FOLDER]...            a player with these files queued (several players may run)
//   tonlark --enqueue [FILE|FOLDER]...  the files go to the running player; a player starts if none runs
//   tonlark --help | --version          prints and exits
// `--` ends the options; every argument after it is a name even when it begins with "-".
#pragma once

#include <string>
#include <vector>

namespace tl::crt {

enum class StartAction { Play, Enqueue, Help, Version, Refuse };

struct CommandLine {
  StartAction action = StartAction::Play;
  std::vector<std::string> names;  // files and folders, as given
  std::string refusal;             // for Refuse: one line saying why
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// The usage text --help prints, and the --version line.
std::string usageText();
std::string versionText();

// The names made absolute against the current directory, for a player that runs elsewhere.
std::vector<std::string> absoluteNames(const std::vector<std::string>& names);

// The host paths to queue for `names`, absolute, in order: a folder stands for its playable files
// (not hidden, not in subfolders) in name order; any other name is kept as it is for the player
// to judge. `playable` tells a file name's extension (lower case, no dot) the player can play.
std::vector<std::string> queuedPaths(const std::vector<std::string>& names,
                                     bool (*playable)(const std::string& extension));

}  // namespace tl::crt
