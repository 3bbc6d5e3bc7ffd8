/*
 * Turns the program's arguments into a start action plus the names to queue, and turns those names
 * into absolute host paths. parseCommandLine scans left to right, so options and names may mix
 * until `--`. Help, version and an unknown option end the scan at once and drop the names seen so
 * far. queuedPaths replaces each folder with its playable, non-hidden regular files sorted by
 * name. absoluteNames only resolves each name and never looks inside folders.
 */
#include "crt/command_line.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

namespace tl::crt {
namespace {

namespace fs = std::filesystem;

// When the current directory cannot be read, the name comes back as given. lexically_normal folds
// "." and ".." without touching the disk, so the name need not exist.
std::string absoluteName(const fs::path& name) {
  std::error_code error;
  fs::path absolute = fs::absolute(name, error);
  return error ? name.string() : absolute.lexically_normal().string();
}

// Gives the extension without its dot, in lower case: "Song.WAV" gives "wav", and a name with no
// dot gives an empty string.
std::string lowerExtension(const fs::path& file) {
  std::string extension = file.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

void addFolder(const fs::path& folder, bool (*playable)(const std::string&), std::vector<std::string>& paths) {
  std::vector<std::string> files;
  std::error_code error;
  // On a folder that cannot be read, the error_code form yields an end iterator, so the folder
  // adds nothing instead of throwing.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    std::error_code typeError;
    // Names beginning with a dot count as hidden and are skipped. An entry whose type cannot be
    // read counts as not a regular file, and subfolders are never entered.
    if (name.starts_with(".") || !entry.is_regular_file(typeError)) continue;
    if (playable(lowerExtension(entry.path()))) files.push_back(name);
  }
  // The sort compares bytes, so "B.wav" comes before "a.wav".
  std::sort(files.begin(), files.end());
  std::string base = absoluteName(folder);
  for (const std::string& file : files) paths.push_back((fs::path(base) / file).string());
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // A lone "-" is a name, not an option; after "--" every argument is a name.
    if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
      line.names.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      // Help and version answer at once, so an unknown option later on the line is never reported.
      return CommandLine{StartAction::Help, {}, {}};
    } else if (argument == "--version") {
      return CommandLine{StartAction::Version, {}, {}};
    } else if (argument == "--enqueue") {
      // This changes only the action; the names before and after it are still collected.
      line.action = StartAction::Enqueue;
    } else {
      return CommandLine{StartAction::Refuse, {}, "unknown option " + std::string(argument) + " (tonlark --help lists the options)"};
    }
  }
  return line;
}

std::string usageText() {
  return "Usage: tonlark [OPTION]... [FILE|FOLDER]...\n"
         "Play sound files from a queue. Files and folders named here are queued in order;\n"
         "a folder stands for its playable files in name order.\n"
         "\n"
         "  --enqueue  hand the files to the player that runs already (one is started if none runs)\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "  --         end of options: the names that follow may begin with '-'\n"
         "\n"
         "The manual page tonlark(1) describes the environment variables and files.\n";
}

std::string versionText() { return std::string("tonlark ") + TONLARK_VERSION + "\n"; }

std::vector<std::string> absoluteNames(const std::vector<std::string>& names) {
  std::vector<std::string> absolute;
  for (const std::string& name : names) absolute.push_back(absoluteName(name));
  return absolute;
}

std::vector<std::string> queuedPaths(const std::vector<std::string>& names, bool (*playable)(const std::string&)) {
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    std::error_code error;
    // Any name that is not a readable directory, including one that does not exist, is queued as
    // an absolute path.
    if (fs::is_directory(name, error))
      addFolder(name, playable, paths);
    else
      paths.push_back(absoluteName(name));
  }
  return paths;
}

}  // namespace tl::crt
