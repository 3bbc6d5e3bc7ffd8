// Script commands built from named control IDs, so a script reads as the controls it uses.
#pragma once

#include <string>

namespace tl::test {

// Quotes a string for a script command ("\"" and "\\" escaped).
inline std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

namespace script {

inline std::string command(const char* name, int id, const std::string& argument = "") {
  return name + (" " + std::to_string(id)) + (argument.empty() ? "" : " " + argument) + "\n";
}

inline std::string click(int id) { return command("click", id); }
inline std::string focus(int id) { return command("focus", id); }
// A list box entry by index or by its exact text.
inline std::string select(int id, int index) { return command("select", id, std::to_string(index)); }
inline std::string select(int id, const std::string& text) { return command("select", id, quoted(text)); }
inline std::string dblclick(int id, int index) { return command("dblclick", id, std::to_string(index)); }
inline std::string dblclick(int id, const std::string& text) { return command("dblclick", id, quoted(text)); }

}  // namespace script
}  // namespace tl::test
