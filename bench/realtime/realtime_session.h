// The real player on a private Xvfb server, and the processes beside it: what the real-time
// benchmarks share.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

extern char** environ;

namespace realtime {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A process group of its own, ended with it.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment(extraEnvironment);
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    std::vector<char*> args, envs;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : environment) envs.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envs.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, args[0], &files, &attributes, args.data(), envs.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

template <typename Predicate>
bool waitFor(Predicate done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// user + system time of a process, in seconds.
inline double cpuSeconds(pid_t pid) {
  std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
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
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

struct Session {
  fs::path dir;
  std::string display;
  std::unique_ptr<Child> server;

  explicit Session(const std::string& name) {
    dir = fs::temp_directory_path() / ("tonlark-bench-" + name + "-" + std::to_string(getpid()));
    fs::create_directories(dir / "windows");
    const int number = 90 + getpid() % 400;
    display = ":" + std::to_string(number);
    server = std::make_unique<Child>(std::vector<std::string>{"Xvfb", display, "-nolisten", "tcp"},
                                     std::vector<std::string>{});
    const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
    waitFor([&] { return fs::exists(socket); }, 10s);
  }
  ~Session() {
    server.reset();
    fs::remove_all(dir);
  }

  std::unique_ptr<Child> player(const std::string& audioDriver, const std::vector<std::string>& files,
                                std::vector<std::string> environment = {}) {
    std::vector<std::string> argv{TONLARK_PROGRAM};
    argv.insert(argv.end(), files.begin(), files.end());
    environment.insert(environment.end(),
                       {"DISPLAY=" + display, "TONLARK_DISPLAY=sdl", "SDL_AUDIODRIVER=" + audioDriver,
                        "TONLARK_WINDIR=" + (dir / "windows").string(), "TONLARK_LOG=" + (dir / "log.jsonl").string()});
    return std::make_unique<Child>(argv, environment);
  }
};

// Further benchmarks of the real player, each beside its peers; false when a check fails.
bool playback();
bool memory();

}  // namespace realtime
