// The process entry point, the start-up code of a Windows program: sets up the task from the
// runtime's configuration, calls WinMain and reports what the task still holds when it returns.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <windows.h>

#include "automation/script.h"
#include "crt/command_line.h"
#include "crt/display_factory.h"
#include "crt/task_state.h"
#include "host/a11y/accessibility_bridge.h"
#include "host/audio/audio_output.h"
#include "host/bus/desktop_bus.h"
#include "host/bus/enqueue.h"
#include "host/sdl/session_signals.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"
#include "runtime/fault_injection.h"
#include "runtime/runtime_config.h"
#include "runtime/task_resources.h"
#include "kernel/profile_writes.h"
#include "kernel/task.h"
#include "mmsystem/mci.h"
#include "shell/drop.h"
#include "user/display_driver.h"
#include "user/input.h"

// WinMain, as every program of ours declares it (after the standard headers, as the runtime asks).
#include <crt.h>

namespace {

constexpr int kStartupFailure = 2;
constexpr int kUsageError = 2;

int fail(const std::string& message) {
  std::cerr << "tonlark: " << message << '\n';
  return kStartupFailure;
}

std::string executablePath(const char* argv0) {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return argv0 ? argv0 : "";
  return std::string(buffer.data(), static_cast<size_t>(length));
}

bool readScript(const std::string& path, std::string& text) {
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream contents;
  contents << file.rdbuf();
  text = contents.str();
  return true;
}

// What a folder on the command line stands for: the files the player plays itself (WAVE and
// Voice) and those an MCI device takes.
bool playableExtension(const std::string& extension) {
  return extension == "wav" || extension == "voc" || tl::mmsystem::mciTakesExtension(extension);
}

// Files named on the command line (the desktop entry's %F) or handed over by `--enqueue` reach the
// player as one drop, in their order, once a window accepts drops. Any thread: the names are
// looked at (folders listed) on the program's thread, when the drop is first tried.
void queueNamedFiles(std::vector<std::string> names) {
  if (names.empty()) return;
  tl::user::addPendingInput([names = std::move(names), paths = std::optional<std::vector<std::string>>()]() mutable {
    if (!paths) paths = tl::crt::queuedPaths(names, playableExtension);
    return paths->empty() || tl::shell::dropOnAcceptingWindow(*paths);
  });
}

// The command line WinMain receives: the names to play, each quoted when it holds a space as on
// Windows; the options were start-up's own. Empty when no file was named.
std::string programCommandLine(const std::vector<std::string>& names) {
  std::string commandLine;
  for (const std::string& name : names) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += name.find(' ') == std::string::npos && !name.empty() ? name : '"' + name + '"';
  }
  return commandLine;
}

}  // namespace

int main(int argc, char** argv) {
  const tl::crt::CommandLine line = tl::crt::parseCommandLine(argc, argv);
  switch (line.action) {
    case tl::crt::StartAction::Help:
      std::cout << tl::crt::usageText();
      return 0;
    case tl::crt::StartAction::Version:
      std::cout << tl::crt::versionText();
      return 0;
    case tl::crt::StartAction::Refuse:
      std::cerr << "tonlark: " << line.refusal << '\n';
      return kUsageError;
    default:
      break;
  }
  // Before any thread starts, so that only its watcher takes the signals.
  auto signals = std::make_unique<tl::host::SessionSignals>();
  if (line.action == tl::crt::StartAction::Enqueue && !line.names.empty() &&
      tl::host::bus::handToRunningPlayer(tl::crt::absoluteNames(line.names)))
    return 0;

  const tl::runtime::RuntimeConfig& config = tl::runtime::runtimeConfig();
  if (!config.faults.empty() && !tl::runtime::armFaultsFromSpec(config.faults))
    return fail("TONLARK_FAULTS is malformed: \"" + config.faults +
                "\" (expected NAME:N or NAME:N+, separated by commas)");

  std::vector<tl::automation::Command> script;
  if (!config.scriptPath.empty()) {
    std::string text;
    if (!readScript(config.scriptPath, text)) return fail("cannot read the script " + config.scriptPath);
    try {
      script = tl::automation::parseScript(text);
    } catch (const tl::automation::ScriptError& error) {
      return fail("script " + config.scriptPath + ", " + error.what());
    }
  }
  std::string displayError;
  auto display = tl::crt::createDisplayDriver(config, std::move(script), displayError);
  if (!display) return fail(displayError);
  display = tl::host::bus::attachDesktopBus(std::move(display), !config.scriptPath.empty());
  display = tl::host::a11y::attachAccessibility(std::move(display), !config.scriptPath.empty());

  if (!config.logPath.empty()) {
    if (!tl::runtime::openEventLogFile(config.logPath)) return fail("cannot write the event log " + config.logPath);
  } else if (!config.scriptPath.empty()) {
    tl::runtime::openEventLog(std::cout);
  }
  tl::runtime::resetClock(config.virtualClock());
  tl::crt::connectServices();
  tl::kernel::initTask(config, executablePath(argc > 0 ? argv[0] : nullptr));
  if (!tl::host::startAudio(config)) std::cerr << "tonlark: no audio output; sound devices will not open\n";
  tl::user::setDisplayDriver(std::move(display));
  queueNamedFiles(line.names);
  std::shared_ptr<tl::host::bus::EnqueueService> enqueue =
      tl::host::bus::receiveEnqueuedFiles(!config.scriptPath.empty(), [](std::vector<std::string> names) {
        queueNamedFiles(std::move(names));
        tl::user::displayDriver().wake();
      });

  std::string commandLine = programCommandLine(line.names);
  int code = WinMain(tl::kernel::kTaskInstance, 0, commandLine.data(), SW_SHOWNORMAL);
  tl::kernel::flushProfileWrites();

  tl::runtime::LogRecord exitEvent{{"event", "exit"}, {"code", code}};
  tl::runtime::addTaskResources(exitEvent, tl::runtime::currentTaskResources());
  tl::runtime::logEvent(exitEvent);
  tl::host::stopAudio();
  enqueue.reset();
  signals.reset();
  tl::user::setDisplayDriver(nullptr);
  tl::runtime::closeEventLog();
  return code;
}
