// The event log's lines, byte for byte: every kind of value, field order, and text that needs
// escaping or is not UTF-8.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/event_log.h"

namespace tl::runtime {
namespace {

// The record sets "a" twice. The expected line shows that the second set replaces the value but
// keeps the field at its first position, so the output is "a":3 then "b":2 rather than "b" then
// "a".
LogRecord setTwice() {
  LogRecord event{{"event", "order"}, {"a", 1}};
  event.set("b", 2);
  event.set("a", 3);  // keeps its place
  return event;
}

// One row of the table below: a label for SCOPED_TRACE, the record to write, and the exact bytes
// eventLine must return for it, with no trailing newline.
struct Line {
  const char* what;
  LogRecord event;
  std::string line;
};

TEST(EventLog, WritesEachEventAsOneLineOfCompactJson) {
  // In the not-UTF-8 rows, the field keeps its text with the bad byte shown as U+FFFD. A second
  // field, named like the first plus "_raw", gives the bytes as backslash-x escapes with real
  // backslashes doubled. In the list row, entries that are not text come out as null in the raw
  // list.
  const std::vector<Line> lines{
      {"text", {{"event", "mark"}, {"text", "hello"}}, R"({"event":"mark","text":"hello"})"},
      {"numbers and truth values",
       {{"event", "n"}, {"signed", -1}, {"unsigned", 4294967295u}, {"wide", int64_t{-9007199254740993}}, {"on", true}},
       R"({"event":"n","signed":-1,"unsigned":4294967295,"wide":-9007199254740993,"on":true})"},
      {"nulls",
       {{"event", "z"},
        {"null", nullptr},
        {"nulltext", static_cast<const char*>(nullptr)},
        {"none", std::optional<int>()},
        {"some", std::optional<int>(3)}},
       R"({"event":"z","null":null,"nulltext":null,"none":null,"some":3})"},
      {"lists and records",
       {{"event", "dump"},
        {"rect", LogList{1, 2, 3, 4}},
        {"items", std::vector<std::string>{"a.wav", "b.wav"}},
        {"control", LogRecord{{"id", 422}, {"sel", LogList{0, 5}}}}},
       R"({"event":"dump","rect":[1,2,3,4],"items":["a.wav","b.wav"],"control":{"id":422,"sel":[0,5]}})"},
      {"a field set again", setTwice(), R"({"event":"order","a":3,"b":2})"},
      {"escapes", {{"event", "e"}, {"text", "say \"hi\"\n\\"}}, R"({"event":"e","text":"say \"hi\"\n\\"})"},
      {"not UTF-8",
       {{"event", "e"},
        {"text",
         "a\xff"
         "b"}},
       "{\"event\":\"e\",\"text\":\"a\xEF\xBF\xBD"
       "b\",\"text_raw\":\"a\\\\xFFb\"}"},
      // Two names that show alike keep apart in their escaped bytes, a backslash doubled there.
      {"not UTF-8, other bytes",
       {{"event", "e"}, {"text", "a\xfe\\b"}},
       "{\"event\":\"e\",\"text\":\"a\xEF\xBF\xBD\\\\b\",\"text_raw\":\"a\\\\xFE\\\\\\\\b\"}"},
      {"a list with a name not UTF-8",
       {{"event", "dump"}, {"items", LogList{"ok.wav", "\xC3(.wav", 7}}},
       "{\"event\":\"dump\",\"items\":[\"ok.wav\",\"\xEF\xBF\xBD(.wav\",7],"
       "\"items_raw\":[\"ok.wav\",\"\\\\xC3(.wav\",null]}"},
  };
  // SCOPED_TRACE puts the row's label on any failure, so the loop still shows which case broke.
  for (const Line& row : lines) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(eventLine(row.event), row.line);
  }
}

TEST(EventLog, WritesOnlyWhileASinkIsOpen) {
  // Logging with no sink open must neither fail nor hold the event for later: only "during"
  // reaches the stream, written as one line ending in a newline.
  logEvent({{"event", "before"}});
  std::ostringstream sink;
  openEventLog(sink);
  EXPECT_TRUE(eventLogOpen());
  logEvent({{"event", "during"}});
  closeEventLog();
  EXPECT_FALSE(eventLogOpen());
  // After closeEventLog the stream gets nothing more, so sink holds exactly one line.
  logEvent({{"event", "after"}});
  EXPECT_EQ(sink.str(), "{\"event\":\"during\"}\n");
}

}  // namespace
}  // namespace tl::runtime
