/*
 * Runs and watches the processes of a display test. ChildProcess launches a program with
 * posix_spawn, with its output appended to a file, and reaps it with waitpid; once the exit status
 * is stored, every later check uses it. VirtualDisplay starts Xvfb through a ChildProcess, reads
 * the display number Xvfb writes to a pipe, and may then start openbox on that display. LogWatcher
 * rereads the whole log on each call and keeps the lines that parse as JSON, and waitFor polls
 * those reads until one line matches.
 */
#include "display/desktop_session.h"

#include "display/eventually.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tl::test {
std::string displayLeakOptions() {
  const char* lsan = std::getenv("LSAN_OPTIONS");
  // The colon is added only when the caller's options are non-empty: "a=1" gives
  // "a=1:suppressions=...", while an unset or empty variable gives "suppressions=..." alone.
  return std::string(lsan ? lsan : "") + (lsan && *lsan ? ":" : "") +
         "suppressions=" TONLARK_SOURCE_DIR "/tests/display/lsan.supp:print_suppressions=0:exitcode=0";
}

std::optional<std::string> findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    // Empty PATH entries are skipped rather than taken as the current directory, and the first
    // executable match wins.
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

ChildProcess::~ChildProcess() { kill(); }

bool ChildProcess::start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::filesystem::path& output, const std::filesystem::path& workingDir) {
  // A name containing a slash is used as given. Any other name is searched on PATH, and if it is
  // not found, start returns false without spawning.
  auto program = argv.at(0).find('/') == std::string::npos ? findProgram(argv[0]) : std::optional<std::string>(argv[0]);
  if (!program) return false;
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    size_t equals = text.find('=');
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // Entries of `env` replace inherited variables of the same name, since the map holds one value
  // per name.
  for (const auto& [name, value] : env) merged[name] = value;
  std::vector<std::string> envText;
  for (const auto& [name, value] : merged) envText.push_back(name + "=" + value);
  std::vector<char*> envp, args;
  for (auto& text : envText) envp.push_back(text.data());
  envp.push_back(nullptr);
  // The copies must outlive posix_spawn, because args and envp point into the buffers of argvCopy
  // and envText.
  std::vector<std::string> argvCopy = argv;
  for (auto& text : argvCopy) args.push_back(text.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both stdout and stderr are opened for appending to the same file, so a run adds to an existing
  // file instead of truncating it.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  int error = posix_spawn(&pid_, program->c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // With pid_ reset to -1, running(), signal() and kill() treat a failed spawn as a process that
  // never started.
  if (error != 0) pid_ = -1;
  return pid_ > 0;
}

bool ChildProcess::running() {
  // A stored status means the child has already been reaped, so waitpid is never called for that
  // pid again.
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    return false;
  }
  return true;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds limit) {
  pollUntil([&] { return !running(); }, limit);
  if (!status_) return std::nullopt;
  // A death by signal is reported as 128 plus the signal number, so SIGTERM (15) gives 143.
  return WIFEXITED(*status_) ? std::optional<int>(WEXITSTATUS(*status_)) : std::optional<int>(128 + WTERMSIG(*status_));
}

void ChildProcess::signal(int signal) {
  if (running()) ::kill(pid_, signal);
}

void ChildProcess::kill() {
  if (!running()) return;
  ::kill(pid_, SIGTERM);
  // SIGTERM gets five seconds for a clean exit. After that, SIGKILL and a blocking waitpid make
  // sure the child is reaped.
  if (!waitForExit(std::chrono::seconds(5))) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = status;
  }
}

VirtualDisplay::VirtualDisplay(bool windowManager, const std::string& size) {
  if (!findProgram("Xvfb")) {
    why_ = "Xvfb is not installed";
    return;
  }
  int fds[2];
  if (pipe2(fds, 0) != 0) {
    why_ = "no pipe for Xvfb";
    return;
  }
  // Xvfb picks a free display number and writes it to the descriptor given by -displayfd.
  bool started = server_.start(
      {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"},
      {});
  // The parent closes its write end, so a read sees end of file if Xvfb exits without writing.
  close(fds[1]);
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::string number;
  if (started) {
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    why_ = "Xvfb did not start";
    return;
  }
  name_ = ":" + number;
  if (windowManager && findProgram("openbox")) {
    windowManager_.start({"openbox", "--sm-disable"}, {{"DISPLAY", name_}});
  }
}

std::vector<nlohmann::json> LogWatcher::events() {
  std::vector<nlohmann::json> result;
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // Without exceptions, a partial last line still being written parses as discarded. It is
    // skipped now and read whole on a later call.
    auto event = nlohmann::json::parse(line, nullptr, false);
    if (!event.is_discarded()) result.push_back(std::move(event));
  }
  return result;
}

std::optional<nlohmann::json> LogWatcher::waitFor(const std::function<bool(const nlohmann::json&)>& match,
                                                  std::chrono::milliseconds limit) {
  std::optional<nlohmann::json> found;
  pollUntil(
      [&] {
        for (auto& event : events())
          if (match(event)) return found = std::move(event), true;
        return false;
      },
      limit);
  return found;
}

}  // namespace tl::test
