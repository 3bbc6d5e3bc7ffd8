// Automation scripts: one command per line, "#" comments, double-quoted strings with \" and \\.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "user/input.h"

namespace tl::automation {

enum class CommandKind {
  Wait,
  Click,
  Select,
  DblClick,
  Focus,
  Type,
  Key,
  SysMenu,
  Drop,
  Minimize,
  Restore,
  Resize,
  Activate,
  Dump,
  Resources,
  Mark,
  Bus,
  End
};

// The longest real-time wait of a `bus` command for a request from the desktop bus, unless it names one.
constexpr long kBusWaitMs = 20000;

struct Command {
  CommandKind kind = CommandKind::End;
  int line = 0;
  std::string name;  // the command word as written, lower case
  long number = 0;   // wait, bus: milliseconds; click, select, dblclick, focus: the control ID; sysmenu: the command
  std::optional<int> index;        // select, dblclick: the entry by index ...
  std::string text;                // ... or by its text; type and mark: the text; key: the key's name;
                                   // activate: the window's title
  user::Key key;                   // key
  std::vector<std::string> paths;  // drop
  int width = 0, height = 0;       // resize: the client area in pixels
};

class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// Parses a whole script; throws ScriptError naming the first bad line.
std::vector<Command> parseScript(std::string_view text);
// One key name of the script ("ENTER", "SHIFT+TAB", "ALT+X", ...), or nothing.
std::optional<user::Key> parseKeyName(std::string_view name);

}  // namespace tl::automation
