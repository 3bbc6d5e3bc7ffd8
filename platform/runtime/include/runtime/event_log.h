// The automation event log: one JSON object per line, written only when a sink is open.
// An event is a record of named values, written in the order they were first set.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tl::runtime {

struct LogField;
class LogValue;
using LogList = std::vector<LogValue>;

class LogRecord {
 public:
  // Defined where LogField is complete (the fields hold records in turn).
  LogRecord();
  ~LogRecord();
  LogRecord(const LogRecord& other);
  LogRecord(LogRecord&& other) noexcept;
  LogRecord& operator=(const LogRecord& other);
  LogRecord& operator=(LogRecord&& other) noexcept;
  LogRecord(std::initializer_list<LogField> fields);
  // A new name goes last; a name already set keeps its place and takes the new value.
  LogRecord& set(std::string_view name, LogValue value);
  const std::vector<LogField>& fields() const { return fields_; }

 private:
  std::vector<LogField> fields_;
};

// null, a truth value, a whole number, a text, a list or a record.
class LogValue {
 public:
  using Variant = std::variant<std::nullptr_t, bool, int64_t, uint64_t, std::string, LogList, LogRecord>;

  LogValue(std::nullptr_t = nullptr) : value_(nullptr) {}
  template <std::same_as<bool> Bool>
  LogValue(Bool truth) : value_(truth) {}
  template <std::signed_integral Number>
  LogValue(Number number) : value_(int64_t{number}) {}
  template <std::unsigned_integral Number>
  requires(!std::same_as<Number, bool>) LogValue(Number number) : value_(uint64_t{number}) {}
  // A null text is null.
  LogValue(const char* text) : value_(text ? Variant(std::string(text)) : Variant(nullptr)) {}
  LogValue(std::string text) : value_(std::move(text)) {}
  LogValue(std::string_view text) : value_(std::string(text)) {}
  LogValue(LogList list) : value_(std::move(list)) {}
  LogValue(LogRecord record) : value_(std::move(record)) {}
  // An absent value is null.
  template <typename T>
  LogValue(const std::optional<T>& value) : LogValue(value ? LogValue(*value) : LogValue()) {}
  template <typename T>
  requires(!std::same_as<T, LogValue>) LogValue(const std::vector<T>& values)
      : value_(LogList(values.begin(), values.end())) {}

  const Variant& value() const { return value_; }

 private:
  Variant value_;
};

struct LogField {
  std::string name;
  LogValue value;
};

// The line an event is written as, without its line end.
std::string eventLine(const LogRecord& event);

// Any thread may log; lines never interleave.
void logEvent(const LogRecord& event);
bool eventLogOpen();
// The stream must outlive the log or a later closeEventLog().
void openEventLog(std::ostream& sink);
bool openEventLogFile(const std::string& path);
void closeEventLog();

}  // namespace tl::runtime
