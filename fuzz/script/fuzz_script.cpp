// The automation script reader on arbitrary text. Every command it accepts names a line of the
// script, in order, and an error names a line too; the texts and paths it took out of quotes,
// quoted again, read back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "automation/script.h"

namespace {

using tl::automation::Command;
using tl::automation::CommandKind;

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "fuzz_script: %s\n", why);
  std::abort();
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The command written again with its texts in quotes; empty for those that hold none.
std::string quotedForm(const Command& command) {
  switch (command.kind) {
    case CommandKind::Type:
    case CommandKind::Mark:
      return command.name + " " + quoted(command.text);
    case CommandKind::Select:
    case CommandKind::DblClick:
      if (command.index) return {};
      return command.name + " " + std::to_string(command.number) + " " + quoted(command.text);
    case CommandKind::Drop: {
      std::string line = command.name;
      for (const std::string& path : command.paths) line += " " + quoted(path);
      return line;
    }
    default:
      return {};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int lines = 1;
  for (char c : text) lines += c == '\n';
  std::vector<Command> commands;
  try {
    commands = tl::automation::parseScript(text);
  } catch (const tl::automation::ScriptError& error) {
    if (error.line() < 1 || error.line() > lines) fail("an error names a line the script does not have");
    return 0;
  }
  int last = 0;
  for (const Command& command : commands) {
    if (command.line <= last || command.line > lines) fail("a command names a line out of order or out of range");
    last = command.line;
    const std::string again = quotedForm(command);
    if (again.empty()) continue;
    try {
      const std::vector<Command> reread = tl::automation::parseScript(again);
      if (reread.size() != 1 || reread[0].kind != command.kind || reread[0].text != command.text ||
          reread[0].paths != command.paths || reread[0].number != command.number)
        fail("a command with its texts quoted again reads differently");
    } catch (const tl::automation::ScriptError& error) {
      std::fprintf(stderr, "fuzz_script: %s\n", error.what());
      fail("a command with its texts quoted again is refused");
    }
  }
  return 0;
}
