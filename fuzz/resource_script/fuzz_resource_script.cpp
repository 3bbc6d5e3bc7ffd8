// The resource-script reader on arbitrary text. A refused script names a line of the text;
// an accepted one keeps every value in the ranges the dialog code relies on, and a comment
// line added at the end changes nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kernel/resource_script.h"

namespace {

using tl::res::DialogItem;
using tl::res::DialogTemplate;
using tl::res::FileResource;
using tl::res::ResourceScript;

[[noreturn]] void fail(const char* why, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz_resource_script: %s %s\n", why, detail.c_str());
  std::abort();
}

// The line a message "fuzz.rc:<line>: <what>" names, or 0 when it has not that form.
long messageLine(const std::string& message) {
  const std::string prefix = "fuzz.rc:";
  if (message.compare(0, prefix.size(), prefix) != 0) return 0;
  size_t end = prefix.size();
  long line = 0;
  // Reads the digits after the prefix, and stops adding once the value reaches 1e9, so a long run
  // of digits cannot overflow. The remaining digits then fail the ": " test and the result is 0.
  while (end < message.size() && message[end] >= '0' && message[end] <= '9' && line < 1000000000)
    line = line * 10 + (message[end++] - '0');
  // The separator must be followed by at least one character. "fuzz.rc:12: bad" gives 12, but
  // "fuzz.rc:12: " and "fuzz.rc:: bad" give 0, and the caller then reports 0 as out of range.
  if (message.compare(end, 2, ": ") != 0 || end + 2 >= message.size()) return 0;
  return line;
}

bool sameItem(const DialogItem& a, const DialogItem& b) {
  return a.id == b.id && a.className == b.className && a.text == b.text && a.style == b.style && a.x == b.x &&
         a.y == b.y && a.cx == b.cx && a.cy == b.cy;
}

// Compares every field of the dialog and each of its controls in order, so reordered controls
// count as a change.
bool sameDialog(const DialogTemplate& a, const DialogTemplate& b) {
  if (a.name != b.name || a.style != b.style || a.x != b.x || a.y != b.y || a.cx != b.cx || a.cy != b.cy ||
      a.caption != b.caption || a.className != b.className || a.fontName != b.fontName ||
      a.fontPointSize != b.fontPointSize || a.items.size() != b.items.size())
    return false;
  for (size_t i = 0; i < a.items.size(); ++i)
    if (!sameItem(a.items[i], b.items[i])) return false;
  return true;
}

bool sameFiles(const std::vector<FileResource>& a, const std::vector<FileResource>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].file != b[i].file) return false;
  return true;
}

bool sameScript(const ResourceScript& a, const ResourceScript& b) {
  if (a.dialogs.size() != b.dialogs.size() || !sameFiles(a.icons, b.icons) || !sameFiles(a.bitmaps, b.bitmaps))
    return false;
  for (size_t i = 0; i < a.dialogs.size(); ++i)
    if (!sameDialog(a.dialogs[i], b.dialogs[i])) return false;
  return true;
}

// Checks every pair once, using the reader's own name comparison, and reports the later of the two
// entries.
template <typename List>
void checkNamesUnique(const List& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    for (size_t j = 0; j < i; ++j)
      if (tl::res::sameResourceName(list[i].name, list[j].name)) fail("resource defined twice:", list[i].name);
  }
}

bool inRange(int value, int low, int high) { return value >= low && value <= high; }

void checkScript(const ResourceScript& script) {
  checkNamesUnique(script.dialogs);
  checkNamesUnique(script.icons);
  checkNamesUnique(script.bitmaps);
  for (const DialogTemplate& dialog : script.dialogs) {
    // Positions must fit a signed 16-bit value; widths and heights must fit 0 to 32767.
    if (!inRange(dialog.x, -32768, 32767) || !inRange(dialog.y, -32768, 32767) || !inRange(dialog.cx, 0, 32767) ||
        !inRange(dialog.cy, 0, 32767))
      fail("a dialog's rectangle is out of range:", dialog.name);
    if (!inRange(dialog.fontPointSize, 0, 255)) fail("a dialog's font size is out of range:", dialog.name);
    for (const DialogItem& item : dialog.items) {
      // Control ids may lie anywhere from -32768 to 65535, so both the signed and the unsigned
      // 16-bit readings of an id pass.
      if (!inRange(item.id, -32768, 65535) || !inRange(item.x, -32768, 32767) || !inRange(item.y, -32768, 32767) ||
          !inRange(item.cx, 0, 32767) || !inRange(item.cy, 0, 32767))
        fail("a control is out of range in", dialog.name);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The count is the newlines plus one: "a\nb" has 2 lines, and "a\n" also has 2, counting the
  // empty line after the break.
  long lines = 1;
  for (char c : text) lines += c == '\n';
  ResourceScript script;
  try {
    script = tl::res::parseResourceScript(text, "fuzz.rc");
  } catch (const tl::res::ResourceError& error) {
    long line = messageLine(error.what());
    // A refusal must name a line from 1 to the count above, so a message without the "fuzz.rc:<n>:
    // " form also fails here.
    if (line < 1 || line > lines) fail("a refusal does not name a line of the script:", error.what());
    return 0;
  }
  checkScript(script);
  // The leading newline puts the comment on its own line even when the text does not end with a
  // line break.
  const std::string extended = std::string(text) + "\n// the end\n";
  try {
    if (!sameScript(script, tl::res::parseResourceScript(extended, "fuzz.rc")))
      fail("a comment line at the end changed what the script says");
  } catch (const tl::res::ResourceError& error) {
    fail("a comment line at the end made the script unreadable:", error.what());
  }
  return 0;
}
