// The process entry point, the start-up code of a Windows program: sets up the task from the
// runtime's configuration, calls WinMain and reports what the task still holds when it returns.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <windows.h>

#include "host/audio_mixer.h"
#include "host/automation/script.h"
#include "host/bus/desktop_bus.h"
#include "host/clock.h"
#include "host/display/display_factory.h"
#include "host/event_log.h"
#include "host/fault_injection.h"
#include "host/runtime_config.h"
#include "host/task_resources.h"
#include "kernel/task.h"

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

}  // namespace

int main(int argc, char** argv) {
  const tl::host::RuntimeConfig& config = tl::host::runtimeConfig();
  if (!config.faults.empty() && !tl::host::armFaultsFromSpec(config.faults))
    return fail("TONLARK_FAULTS is malformed: \"" + config.faults + "\" (expected NAME:N or NAME:N+, separated by commas)");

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
  auto display = tl::host::createDisplayDriver(config, std::move(script), displayError);
  if (!display) return fail(displayError);
  display = tl::host::bus::attachDesktopBus(std::move(display), !config.scriptPath.empty());

  if (!config.logPath.empty()) {
    if (!tl::host::openEventLogFile(config.logPath)) return fail("cannot write the event log " + config.logPath);
  } else if (!config.scriptPath.empty()) {
    tl::host::openEventLog(std::cout);
  }
  tl::host::resetClock(config.virtualClock());
  tl::kernel::initTask(config, executablePath(argc > 0 ? argv[0] : nullptr));
  if (!tl::host::startAudio(config)) std::cerr << "tonlark: no audio output; sound devices will not open\n";
  tl::host::setDisplayDriver(std::move(display));

  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  int code = WinMain(tl::kernel::kTaskInstance, 0, commandLine.data(), SW_SHOWNORMAL);

  tl::host::Json exitEvent{{"event", "exit"}, {"code", code}};
  tl::host::addTaskResources(exitEvent, tl::host::currentTaskResources());
  tl::host::logEvent(exitEvent);
  tl::host::stopAudio();
  tl::host::setDisplayDriver(nullptr);
  tl::host::closeEventLog();
  return code;
}
