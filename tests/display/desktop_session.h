// Processes of a display test: an Xvfb server of its own (with openbox as window manager when
// it is installed) and the player running on it with the sdl display.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tl::test {

// A child process, killed when its owner goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Starts argv[0] (searched on PATH) with the environment plus `env`; false when it cannot start.
  bool start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::filesystem::path& output = "/dev/null", const std::filesystem::path& workingDir = {});
  bool running();
  // The exit status once the process has ended by itself within `limit`; nullopt otherwise.
  std::optional<int> waitForExit(std::chrono::milliseconds limit);
  void kill();
  // Sends `signal` and returns at once.
  void signal(int signal);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The full path of a program on PATH, or nullopt.
std::optional<std::string> findProgram(const std::string& name);

// LSAN_OPTIONS for a player under a desktop: the caller's options, then the display tests'
// suppressions (what libdbus, opened by SDL, keeps until the process ends is not ours to free),
// with a leak report that does not fail the exit code: each test reads the report itself.
std::string displayLeakOptions();

// A virtual X server on a free display number, 1024 x 768 (or `size`, "WxH") at 24 bits.
class VirtualDisplay {
 public:
  // Starts Xvfb and, when `windowManager` is set and openbox is installed, openbox on it.
  // ok() is false (with why()) when Xvfb is not installed or does not start.
  explicit VirtualDisplay(bool windowManager, const std::string& size = "1024x768");
  bool ok() const { return !name_.empty(); }
  const std::string& why() const { return why_; }
  const std::string& name() const { return name_; }  // ":N"
  bool hasWindowManager() const { return windowManager_.running(); }

 private:
  ChildProcess server_;
  mutable ChildProcess windowManager_;
  std::string name_;
  std::string why_;
};

// Reads a JSON Lines log as it grows.
class LogWatcher {
 public:
  explicit LogWatcher(std::filesystem::path path) : path_(std::move(path)) {}
  // The first event from the start of the log that satisfies `match`, waiting up to `limit`
  // while the program runs.
  std::optional<nlohmann::json> waitFor(const std::function<bool(const nlohmann::json&)>& match,
                                        std::chrono::milliseconds limit = std::chrono::seconds(30));
  std::vector<nlohmann::json> events();

 private:
  std::filesystem::path path_;
};

}  // namespace tl::test
