#include "runtime/event_log.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>

namespace tl::runtime {
namespace {

struct EventLog {
  std::mutex mutex;
  std::ostream* sink = nullptr;
  std::unique_ptr<std::ofstream> ownedFile;
};

EventLog& theLog() {
  static EventLog log;
  return log;
}

}  // namespace

void logEvent(const Json& event) {
  EventLog& log = theLog();
  std::lock_guard lock(log.mutex);
  if (!log.sink) return;
  *log.sink << event.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
  log.sink->flush();
}

bool eventLogOpen() {
  EventLog& log = theLog();
  std::lock_guard lock(log.mutex);
  return log.sink != nullptr;
}

void openEventLog(std::ostream& sink) {
  EventLog& log = theLog();
  std::lock_guard lock(log.mutex);
  log.ownedFile.reset();
  log.sink = &sink;
}

bool openEventLogFile(const std::string& path) {
  auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
  if (!*file) return false;
  EventLog& log = theLog();
  std::lock_guard lock(log.mutex);
  log.sink = file.get();
  log.ownedFile = std::move(file);
  return true;
}

void closeEventLog() {
  EventLog& log = theLog();
  std::lock_guard lock(log.mutex);
  log.sink = nullptr;
  log.ownedFile.reset();
}

}  // namespace tl::runtime
