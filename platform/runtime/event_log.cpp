/*
 * Writes structured events as one JSON line each to a stream chosen at run time, and drops them
 * while no stream is open. LogRecord keeps its fields in insertion order, and a repeated name
 * replaces the earlier value in place. toJson walks records, lists and scalars recursively. Text
 * that is not UTF-8 is shown repaired, with a NAME_raw field of its escaped bytes beside it. One
 * mutex guards the sink, so lines from different threads never interleave, and each line is
 * flushed as it is written.
 */
#include "runtime/event_log.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace tl::runtime {
namespace {

using Json = nlohmann::ordered_json;

// Declared ahead because records and values nest inside each other.
Json toJson(const LogRecord& record);

Json toJson(const LogValue& value) {
  return std::visit(
      [](const auto& held) -> Json {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, LogList>) {
          Json list = Json::array();
          for (const LogValue& item : held) list.push_back(toJson(item));
          return list;
        } else if constexpr (std::is_same_v<Held, LogRecord>) {
          return toJson(held);
        } else if constexpr (std::is_same_v<Held, std::string>) {
          return Json(base::validUtf8Of(held));
        } else {
          return Json(held);
        }
      },
      value.value());
}

// The bytes of a text field (or of each text in a list field) that is not UTF-8, escaped, for a
// field NAME_raw beside it: its own shows U+FFFD, which two different names may share.
std::optional<Json> rawBytesOf(const LogValue& value) {
  if (const auto* text = std::get_if<std::string>(&value.value()))
    return base::isValidUtf8(*text) ? std::nullopt : std::optional<Json>(base::escapedBytesOf(*text));
  const auto* list = std::get_if<LogList>(&value.value());
  if (!list) return std::nullopt;
  Json raw = Json::array();
  bool any = false;
  for (const LogValue& item : *list) {
    const auto* text = std::get_if<std::string>(&item.value());
    any = any || (text && !base::isValidUtf8(*text));
    // Every item gets a slot, null for non-text, so the raw array lines up index for index with
    // the list. Valid text items get their escaped bytes too.
    raw.push_back(text ? Json(base::escapedBytesOf(*text)) : Json());
  }
  // A list with no bad text gets no _raw field at all.
  return any ? std::optional<Json>(raw) : std::nullopt;
}

Json toJson(const LogRecord& record) {
  Json object = Json::object();
  for (const LogField& field : record.fields()) {
    object[field.name] = toJson(field.value);
    if (std::optional<Json> raw = rawBytesOf(field.value)) object[field.name + "_raw"] = std::move(*raw);
  }
  return object;
}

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

LogRecord::LogRecord() = default;
LogRecord::~LogRecord() = default;
LogRecord::LogRecord(const LogRecord& other) = default;
LogRecord::LogRecord(LogRecord&& other) noexcept = default;
LogRecord& LogRecord::operator=(const LogRecord& other) = default;
LogRecord& LogRecord::operator=(LogRecord&& other) noexcept = default;

LogRecord::LogRecord(std::initializer_list<LogField> fields) {
  for (const LogField& field : fields) set(field.name, field.value);
}

LogRecord& LogRecord::set(std::string_view name, LogValue value) {
  // The linear search keeps insertion order. A duplicate name overwrites the value but keeps its
  // first position, so {{"a",1},{"a",2}} gives one field, a=2.
  auto found = std::find_if(fields_.begin(), fields_.end(), [&](const LogField& field) { return field.name == name; });
  if (found != fields_.end())
    found->value = std::move(value);
  else
    fields_.push_back({std::string(name), std::move(value)});
  return *this;
}

// Text that is not UTF-8 is written with U+FFFD in place of each bad byte sequence, and its bytes
// escaped in a field of its name with "_raw" added.
std::string eventLine(const LogRecord& event) {
  // An indent of -1 gives a single line. Field names are not passed through validUtf8Of, so the
  // replace handler covers any bad bytes in them.
  return toJson(event).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void logEvent(const LogRecord& event) {
  EventLog& log = theLog();
  std::lock_guard lock(log.mutex);
  if (!log.sink) return;
  *log.sink << eventLine(event) << '\n';
  // Flushing after each line keeps the sink complete up to the last event if the process stops
  // abruptly.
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
  // Dropping the owned file first means a borrowed stream never leaves an earlier file open.
  log.ownedFile.reset();
  log.sink = &sink;
}

bool openEventLogFile(const std::string& path) {
  // The file is opened before the lock is taken. If it fails to open, the current sink stays as it
  // was.
  auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
  if (!*file) return false;
  EventLog& log = theLog();
  std::lock_guard lock(log.mutex);
  // sink points at the new file before ownedFile is replaced, so any earlier owned file is closed
  // only once nothing refers to it, all under the lock.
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
