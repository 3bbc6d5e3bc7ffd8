/*
 * Turns script text into commands line by line: each line is split into tokens, and the first
 * token picks the command kind that checks the rest. Tokens remember whether they were quoted,
 * because some arguments must be quoted text and others must be bare numbers. Any bad line throws
 * ScriptError with its line number, so no commands come back from a script with an error. Key
 * names are resolved by parseKeyName, used both here and by callers.
 */
#include "automation/script.h"

#include <charconv>
#include <map>

#include <windows.h>

#include "base/text.h"

namespace tl::automation {
namespace {

struct Token {
  std::string text;
  bool quoted = false;
};

// Splits on spaces, tabs and carriage returns, so CRLF lines parse like LF ones; a bare "#" ends
// the line, but one inside quotes is text. Example: click 5 # ok gives "click" and "5".
std::vector<Token> tokenize(std::string_view line, int lineNumber) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Token token{"", true};
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        // Only \" and \\ are escapes; any other backslash stands for itself (DOS paths).
        if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) d = line[i++];
        token.text += d;
      }
      if (!closed) throw ScriptError(lineNumber, "unterminated string");
      // A quoted token must be followed by a space or a comment: "ab"c throws.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#')
        throw ScriptError(lineNumber, "text after a closing quote");
      tokens.push_back(std::move(token));
    } else {
      Token token;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') {
        // A bare word can't contain a quote: ab"c throws.
        if (line[i] == '"') throw ScriptError(lineNumber, "a quote inside a word");
        token.text += line[i++];
      }
      tokens.push_back(std::move(token));
    }
  }
  return tokens;
}

// Accepts only an unquoted token that is wholly a decimal number: "12x", "+5", a quoted "5" and a
// value that overflows long all throw.
long number(const Token& token, int line, const char* what) {
  long value = 0;
  const char* begin = token.text.data();
  const char* end = begin + token.text.size();
  auto [ptr, error] = std::from_chars(begin, end, value);
  if (token.quoted || error != std::errc() || ptr != end)
    throw ScriptError(line, std::string(what) + " must be a number: " + token.text);
  return value;
}

void expectCount(const std::vector<Token>& tokens, size_t count, int line, const char* usage) {
  if (tokens.size() != count) throw ScriptError(line, std::string("usage: ") + usage);
}

// Expects at least one token, which parseScript ensures by skipping empty lines. The command word
// is case-folded before lookup, so CLICK and click match.
Command parseLine(const std::vector<Token>& tokens, int line) {
  static const std::map<std::string, CommandKind> kinds = {{"wait", CommandKind::Wait},
                                                           {"click", CommandKind::Click},
                                                           {"select", CommandKind::Select},
                                                           {"dblclick", CommandKind::DblClick},
                                                           {"focus", CommandKind::Focus},
                                                           {"type", CommandKind::Type},
                                                           {"key", CommandKind::Key},
                                                           {"sysmenu", CommandKind::SysMenu},
                                                           {"drop", CommandKind::Drop},
                                                           {"minimize", CommandKind::Minimize},
                                                           {"restore", CommandKind::Restore},
                                                           {"resize", CommandKind::Resize},
                                                           {"activate", CommandKind::Activate},
                                                           {"dump", CommandKind::Dump},
                                                           {"resources", CommandKind::Resources},
                                                           {"mark", CommandKind::Mark},
                                                           {"bus", CommandKind::Bus},
                                                           {"end", CommandKind::End}};
  if (tokens[0].quoted) throw ScriptError(line, "a command must begin the line");
  std::string word = base::foldCaseOf(tokens[0].text);
  auto found = kinds.find(word);
  if (found == kinds.end()) throw ScriptError(line, "unknown command: " + tokens[0].text);
  Command command;
  command.kind = found->second;
  command.line = line;
  command.name = word;
  switch (command.kind) {
    case CommandKind::Wait:
      // Wait takes one non-negative number of milliseconds; zero is accepted.
      expectCount(tokens, 2, line, "wait MS");
      command.number = number(tokens[1], line, "MS");
      if (command.number < 0) throw ScriptError(line, "MS must not be negative");
      break;
    case CommandKind::Click:
    case CommandKind::Focus:
      expectCount(tokens, 2, line, "click ID / focus ID");
      command.number = number(tokens[1], line, "ID");
      break;
    case CommandKind::Select:
    case CommandKind::DblClick:
      expectCount(tokens, 3, line, "select ID INDEX|\"TEXT\"");
      command.number = number(tokens[1], line, "ID");
      // A quoted third token selects by text, a bare one by index: select 3 "Red" sets text,
      // select 3 2 sets index 2.
      if (tokens[2].quoted) {
        command.text = tokens[2].text;
      } else {
        command.index = static_cast<int>(number(tokens[2], line, "INDEX"));
      }
      break;
    case CommandKind::Type:
    case CommandKind::Mark:
    case CommandKind::Activate:
      expectCount(tokens, 2, line, "type \"TEXT\" / mark \"TEXT\" / activate \"TITLE\"");
      if (!tokens[1].quoted) throw ScriptError(line, "the text must be in double quotes");
      command.text = tokens[1].text;
      break;
    case CommandKind::Key: {
      expectCount(tokens, 2, line, "key NAME");
      auto key = parseKeyName(tokens[1].text);
      if (!key) throw ScriptError(line, "unknown key: " + tokens[1].text);
      command.key = *key;
      // The key is stored resolved and its name upper-cased, so shift+tab is kept as SHIFT+TAB.
      command.text = base::upperCaseOf(tokens[1].text);
      break;
    }
    case CommandKind::SysMenu: {
      expectCount(tokens, 2, line, "sysmenu close|minimize|restore|NUMBER");
      static const std::map<std::string, long> named = {
          {"close", SC_CLOSE}, {"minimize", SC_MINIMIZE}, {"restore", SC_RESTORE}};
      // The names are matched case-sensitively and only when unquoted; anything else must be a
      // number, so "Close" or a quoted close throws.
      auto it = tokens[1].quoted ? named.end() : named.find(tokens[1].text);
      command.number = it != named.end() ? it->second : number(tokens[1], line, "the command");
      command.text = tokens[1].text;
      break;
    }
    case CommandKind::Bus:
      // Bus takes zero or one argument; without one it waits up to kBusWaitMs.
      if (tokens.size() > 2) throw ScriptError(line, "usage: bus [MS]");
      command.number = tokens.size() == 2 ? number(tokens[1], line, "MS") : kBusWaitMs;
      if (command.number < 0) throw ScriptError(line, "MS must not be negative");
      break;
    case CommandKind::Resize:
      expectCount(tokens, 3, line, "resize WIDTH HEIGHT");
      command.width = static_cast<int>(number(tokens[1], line, "WIDTH"));
      command.height = static_cast<int>(number(tokens[2], line, "HEIGHT"));
      // The checks run after the casts to int; 0x0 and 5000 by 10 both throw.
      if (command.width < 1 || command.height < 1 || command.width > 4096 || command.height > 4096)
        throw ScriptError(line, "WIDTH and HEIGHT must be 1 to 4096");
      break;
    case CommandKind::Drop:
      if (tokens.size() < 2) throw ScriptError(line, "usage: drop PATH...");
      // Every token after the word becomes a path, quoted or not, so paths with spaces need
      // quotes.
      for (size_t i = 1; i < tokens.size(); ++i) command.paths.push_back(tokens[i].text);
      break;
    default:
      // The commands left take no arguments, and their usage message is the bare command word.
      expectCount(tokens, 1, line, command.name.c_str());
      break;
  }
  return command;
}

}  // namespace

// Names are upper-cased first, so alt+f4 matches. The fixed table is tried first, then F keys,
// then ALT with one letter or digit; anything else gives nothing.
std::optional<user::Key> parseKeyName(std::string_view name) {
  static const std::map<std::string, user::Key> keys = {{"ENTER", {VK_RETURN}},
                                                        {"ESC", {VK_ESCAPE}},
                                                        {"TAB", {VK_TAB}},
                                                        {"SHIFT+TAB", {VK_TAB, true}},
                                                        {"SPACE", {VK_SPACE}},
                                                        {"UP", {VK_UP}},
                                                        {"DOWN", {VK_DOWN}},
                                                        {"LEFT", {VK_LEFT}},
                                                        {"RIGHT", {VK_RIGHT}},
                                                        {"HOME", {VK_HOME}},
                                                        {"END", {VK_END}},
                                                        {"BACKSPACE", {VK_BACK}},
                                                        {"DELETE", {VK_DELETE}},
                                                        {"ALT+F4", {VK_F4, false, true}},
                                                        {"ALT+SPACE", {VK_SPACE, false, true}}};
  std::string key = base::upperCaseOf(name);
  if (auto it = keys.find(key); it != keys.end()) return it->second;
  // F1 to F12.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9') {
    int n = 0;
    auto [end, error] = std::from_chars(key.data() + 1, key.data() + key.size(), n);
    if (error == std::errc() && end == key.data() + key.size() && n >= 1 && n <= 12)
      return user::Key{static_cast<UINT>(VK_F1 + n - 1)};
  }
  // Only five-character names, ALT+ and one letter or digit, e.g. ALT+X; ALT+F4 was already
  // matched by the table.
  if (key.size() == 5 && key.rfind("ALT+", 0) == 0) {
    char letter = key[4];
    bool isLetter = letter >= 'A' && letter <= 'Z';
    bool isDigit = letter >= '0' && letter <= '9';
    // For letters and digits the Windows virtual-key code equals the character, so the letter
    // itself is the code.
    if (isLetter || isDigit) return user::Key{static_cast<UINT>(letter), false, true, base::foldCase(letter)};
  }
  return std::nullopt;
}

std::vector<Command> parseScript(std::string_view text) {
  std::vector<Command> commands;
  int lineNumber = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Blank and comment-only lines are counted too, so errors name the real line in the file.
    ++lineNumber;
    std::vector<Token> tokens = tokenize(text.substr(start, end - start), lineNumber);
    if (!tokens.empty()) commands.push_back(parseLine(tokens, lineNumber));
    start = end + 1;
  }
  return commands;
}

}  // namespace tl::automation
