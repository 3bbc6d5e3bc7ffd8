// The automation event log: one JSON object per line, written only when a sink is open.
#pragma once

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

namespace tl::runtime {

using Json = nlohmann::ordered_json;

// Any thread may log; lines never interleave.
void logEvent(const Json& event);
bool eventLogOpen();
// The stream must outlive the log or a later closeEventLog().
void openEventLog(std::ostream& sink);
bool openEventLogFile(const std::string& path);
void closeEventLog();

}  // namespace tl::runtime
