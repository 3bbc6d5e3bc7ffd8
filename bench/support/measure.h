// What every benchmark shares: running a whole process and reading its cost from wait4, medians of
// interleaved runs, the load average, and the one form of a row of `make bench`'s table:
//   | row | ours | peer: figure | ratio ours/peer | bound | load 1.23 |
// Header-only: a bench includes it with ${PROJECT_SOURCE_DIR}/bench on its include path.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// What one child process cost: wall time from spawn to its end, CPU time (user and system, its own
// threads included, as wait4 reports) and its peak resident memory; `succeeded` when it exited
// with 0, or ended after ProcessOptions::finished said its work was done.
struct ProcessCost {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double peakMB = 0;
  bool succeeded = false;
};

// A descriptor that polls readable once the process `pid` has ended; -1 when the kernel has none.
// (Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage, so the system call is made here.)
inline int pidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// How a child process runs. Standard input and standard error are /dev/null.
struct ProcessOptions {
  ProcessOptions(std::vector<std::string> environment_ = {}, std::string directory_ = {})
      : environment(std::move(environment_)), directory(std::move(directory_)) {}

  std::vector<std::string> environment;   // added to this process's, "NAME=value"
  std::string directory;                  // its working directory; this process's when empty
  std::string output = "/dev/null";       // its standard output, a file made anew
  std::chrono::milliseconds deadline{0};  // past it the process group is killed, the run failed; 0: none
  // Polled every 20 ms while it runs (a place to sample it too): once it says true, the process
  // group gets `endSignal`, and the end that follows counts as success.
  std::function<bool(pid_t)> finished;
  int endSignal = SIGTERM;
};

// A child process in a process group of its own, so that what it starts ends with it. Started at
// construction; when wait() did not reap it, the destructor sends its group `endSignal`, and
// SIGKILL if it has not ended 5 s later (an X server given SIGTERM removes its socket and lock).
class Process {
 public:
  explicit Process(const std::vector<std::string>& argv, ProcessOptions options = {}) : options_(std::move(options)) {
    std::vector<std::string> environment = options_.environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options_.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!options_.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, options_.directory.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    start_ = std::chrono::steady_clock::now();
    if (argv.empty() || posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (pid_ <= 0) return;
    signal(options_.endSignal);
    if (const int ended = pidfdOpen(pid_); ended >= 0) {
      pollfd child{ended, POLLIN, 0};
      if (poll(&child, 1, 5000) != 1) signal(SIGKILL);
      close(ended);
    } else {
      signal(SIGKILL);
    }
    waitpid(pid_, nullptr, 0);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Sends `number` to the process group.
  void signal(int number) const {
    if (pid_ > 0) kill(-pid_, number);
  }

  // Waits for the child's end as the options say, and reaps it; what it cost.
  ProcessCost wait() {
    ProcessCost cost;
    if (pid_ <= 0) return cost;
    const auto deadline = start_ + options_.deadline;
    bool asked = false, late = false;
    // With a deadline or a poll, the child's end is waited for on a pidfd; without, by wait4 alone.
    const bool watched = options_.deadline.count() > 0 || options_.finished;
    if (const int ended = watched ? pidfdOpen(pid_) : -1; ended >= 0) {
      for (;;) {
        long long timeout = options_.finished ? 20 : -1;  // milliseconds; -1: until it ends
        if (options_.deadline.count() > 0) {
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
          timeout = std::max(0LL, timeout < 0 ? left.count() : std::min<long long>(timeout, left.count()));
        }
        pollfd child{ended, POLLIN, 0};
        if (poll(&child, 1, static_cast<int>(timeout)) > 0) break;
        if (options_.deadline.count() > 0 && std::chrono::steady_clock::now() >= deadline) {
          signal(SIGKILL);
          late = true;
          break;
        }
        if (!asked && options_.finished && options_.finished(pid_)) {
          signal(options_.endSignal);
          asked = true;
        }
      }
      close(ended);
    }
    int status = 0;
    rusage usage{};
    const bool reaped = wait4(pid_, &status, 0, &usage) == pid_;
    const auto end = std::chrono::steady_clock::now();
    kill(-pid_, SIGKILL);  // whatever it left behind in its group
    pid_ = -1;
    if (!reaped) return cost;
    auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    cost.wallSeconds = std::chrono::duration<double>(end - start_).count();
    cost.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    cost.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    cost.succeeded = !late && (asked || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    return cost;
  }

 private:
  ProcessOptions options_;
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point start_;
};

// Runs `argv` to its end as `options` say; its cost, or nothing when it could not start or did
// not succeed.
inline std::optional<ProcessCost> runProcess(const std::vector<std::string>& argv, ProcessOptions options = {}) {
  Process process(argv, std::move(options));
  const ProcessCost cost = process.wait();
  if (!cost.succeeded) return std::nullopt;
  return cost;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Medians of `runs` runs of each side, taken in turn (ours, peer, ours, peer...) so that a change
// of the machine's load falls on both alike; nothing when a run fails.
struct Compared {
  ProcessCost ours, peer;  // each field the median of its runs
};
inline std::optional<Compared> compareInterleaved(int runs, const std::function<std::optional<ProcessCost>()>& ours,
                                                  const std::function<std::optional<ProcessCost>()>& peer) {
  std::vector<double> wall[2], cpu[2], peak[2];
  for (int run = 0; run < runs; ++run) {
    for (int side = 0; side < 2; ++side) {
      std::optional<ProcessCost> cost = side == 0 ? ours() : peer();
      if (!cost) return std::nullopt;
      wall[side].push_back(cost->wallSeconds);
      cpu[side].push_back(cost->cpuSeconds);
      peak[side].push_back(cost->peakMB);
    }
  }
  auto side = [&](int s) { return ProcessCost{median(wall[s]), median(cpu[s]), median(peak[s]), true}; };
  return Compared{side(0), side(1)};
}

// The median of `runs` timings of `work` in seconds, measured in this process (for what has no
// process of its own to compare: a call, a pass of the mixer).
inline double medianSeconds(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return median(times);
}

// The 1-minute load average, as /proc/loadavg says it now.
inline double loadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

inline std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}
inline std::string ms(double seconds) { return format("%.1f ms", seconds * 1000); }

// One row of the table. `ratio` is ours / peer's figure (0: none, as for a row without a peer);
// `bound` states the aim beside the figure ("<= 1.1x", "<= 5 ms"), a bound the design cannot meet
// is said so there, never turned into a failure.
inline void printRow(const std::string& row, const std::string& ours, const std::string& peer, double ratio,
                     const std::string& bound) {
  const std::string ratioText = ratio > 0 ? format("%.2f", ratio) : "-";
  std::printf("| %s | %s | %s | %s | %s | load %.2f |\n", row.c_str(), ours.c_str(), peer.c_str(), ratioText.c_str(),
              bound.c_str(), loadAverage());
  std::fflush(stdout);
}

// The two rows of a whole-process comparison: wall time and CPU time, each with its ratio.
inline void printCompared(const std::string& row, const std::string& peerName, const Compared& c,
                          const std::string& bound) {
  printRow(row + ", wall", ms(c.ours.wallSeconds), peerName + ": " + ms(c.peer.wallSeconds),
           c.ours.wallSeconds / c.peer.wallSeconds, bound);
  printRow(row + ", CPU", ms(c.ours.cpuSeconds), peerName + ": " + ms(c.peer.cpuSeconds),
           c.ours.cpuSeconds / c.peer.cpuSeconds, bound);
}

}  // namespace bench
