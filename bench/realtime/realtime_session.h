// The real player on a private Xvfb server, and the processes beside it: what the real-time
// benchmarks share.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/measure.h"

namespace realtime {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A missing or unreadable file gives an empty string, which the log checks treat as "not yet".
inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one byte past each match, so overlapping matches count: "aa" in "aaa" gives
  // 2.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

template <typename Predicate>
bool waitFor(Predicate done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The predicate is tried before the deadline is checked, so a condition that holds at the limit
  // still returns true; between tries it sleeps 50 ms.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// user + system time of a process, in seconds.
inline double cpuSeconds(pid_t pid) {
  std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  // The command name in field 2 may hold spaces or parentheses, so the last ')' marks its end;
  // skipping ") " leaves field 3 first, hence index starts at 3.
  size_t close = stat.rfind(')');
  // -1 means the process is gone; callers check for a negative value before using it.
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  // utime and stime are in clock ticks: 250 ticks at 100 ticks a second give 2.5 s.
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

struct Session {
  fs::path dir;
  std::string display;
  std::unique_ptr<bench::Process> server;

  explicit Session(const std::string& name) {
    dir = fs::temp_directory_path() / ("tonlark-bench-" + name + "-" + std::to_string(getpid()));
    fs::create_directories(dir / "windows");
    // The display number comes from the pid, in the range 90 to 489.
    const int number = 90 + getpid() % 400;
    display = ":" + std::to_string(number);
    server = std::make_unique<bench::Process>(std::vector<std::string>{"Xvfb", display, "-nolisten", "tcp"});
    const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
    // Blocks until Xvfb's socket exists or 10 s pass, so the player is not started before the
    // server listens.
    waitFor([&] { return fs::exists(socket); }, 10s);
  }
  ~Session() {
    server.reset();
    fs::remove_all(dir);
  }

  std::unique_ptr<bench::Process> player(const std::string& audioDriver, const std::vector<std::string>& files,
                                         std::vector<std::string> environment = {}) {
    std::vector<std::string> argv{TONLARK_PROGRAM};
    argv.insert(argv.end(), files.begin(), files.end());
    // The player is pointed at this session's display, windows directory and log, which the
    // benchmarks read back.
    environment.insert(environment.end(),
                       {"DISPLAY=" + display, "TONLARK_DISPLAY=sdl", "SDL_AUDIODRIVER=" + audioDriver,
                        "TONLARK_WINDIR=" + (dir / "windows").string(), "TONLARK_LOG=" + (dir / "log.jsonl").string()});
    return std::make_unique<bench::Process>(argv, bench::ProcessOptions(environment));
  }
};

// Further benchmarks of the real player, each beside its peers; false when a check fails.
bool playback();
bool memory();

}  // namespace realtime
