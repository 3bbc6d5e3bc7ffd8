// The player as a whole process on the virtual clock: headless, a file named on its command line
// played to its end by a script that waits the file's length after the three-second splash (and
// half a second more), then closes the player. Used by the benchmarks that set a whole player run
// beside a peer tool doing the same work.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/measure.h"

namespace bench {

struct PlayerRun {
  std::string player;          // the tonlark executable
  std::filesystem::path work;  // its home, Windows directory and script live here
  std::string audio = "null";  // TONLARK_AUDIO: null, or wav:PATH
  std::string winIni;          // the text of win.ini, when it needs one

  // Plays `file` for `playMs` after the splash; nothing when the run failed or the play did not
  // end by itself (its notification of success is not in the log).
  std::optional<ProcessCost> play(const std::filesystem::path& file, uint64_t playMs) const {
    std::filesystem::create_directories(work / "windows");
    if (!winIni.empty()) std::ofstream(work / "windows" / "win.ini") << winIni;
    std::ofstream(work / "script") << "wait " << 3000 + playMs + 500 << "\nsysmenu close\n";
    const std::filesystem::path log = work / "log";
    ProcessOptions options({"HOME=" + work.string(), "TONLARK_WINDIR=" + (work / "windows").string(),
                            "TONLARK_MPRIS=off", "TONLARK_SCRIPT=" + (work / "script").string(),
                            "TONLARK_AUDIO=" + audio});
    options.output = log.string();
    std::optional<ProcessCost> cost = runProcess({player, file.string()}, options);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cost && text.find("\"event\":\"mci-notify\",\"id\":1,\"flags\":1") == std::string::npos) return std::nullopt;
    return cost;
  }
};

}  // namespace bench
