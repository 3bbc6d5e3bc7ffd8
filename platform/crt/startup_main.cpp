// The process entry point, the start-up code of a Windows program: sets up the task from the
// runtime's configuration, calls WinMain and reports what the task still holds when it returns.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <windows.h>

#include "automation/script.h"
#include "crt/display_factory.h"
#include "crt/task_state.h"
#include "host/audio/audio_output.h"
#include "host/bus/desktop_bus.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"
#include "runtime/fault_injection.h"
#include "runtime/runtime_config.h"
#include "runtime/task_resources.h"
#include "kernel/profile_writes.h"
#include "kernel/task.h"
#include "shell/drop.h"
#include "user/input.h"

// WinMain, as every program of ours declares it (after the standard headers, as the runtime asks).
#include <crt.h>

namespace {

constexpr int kStartupFailure = 2;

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

// The files named on the command line (the desktop entry's %F) reach the player as one drop, in
// their order, once a window accepts drops; relative names are taken against the start directory.
void dropCommandLineFiles(int argc, char** argv) {
  if (argc < 2) return;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(argv[i], error);
    paths.push_back(error ? std::string(argv[i]) : absolute.lexically_normal().string());
  }
  tl::user::addPendingInput([paths = std::move(paths)] { return tl::shell::dropOnAcceptingWindow(paths); });
}

}  // namespace

int main(int argc, char** argv) {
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
  dropCommandLineFiles(argc, argv);

  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  int code = WinMain(tl::kernel::kTaskInstance, 0, commandLine.data(), SW_SHOWNORMAL);
  tl::kernel::flushProfileWrites();

  tl::runtime::LogRecord exitEvent{{"event", "exit"}, {"code", code}};
  tl::runtime::addTaskResources(exitEvent, tl::runtime::currentTaskResources());
  tl::runtime::logEvent(exitEvent);
  tl::host::stopAudio();
  tl::user::setDisplayDriver(nullptr);
  tl::runtime::closeEventLog();
  return code;
}
