/*
 * Splits a profile's bytes into lines that each keep their own ending, so bytes() gives back the
 * input unchanged until an edit. Section lookups go through sectionsByName_, which indexSections()
 * builds from the first header of each case-folded name; key lookups then walk only the lines of
 * that range. Any edit that adds or removes lines calls indexSections() again, because the stored
 * ranges are line indices and shift. Replacing a value in place keeps the line count, so it skips
 * the rebuild.
 */
#include "profile_text.h"

#include <algorithm>

#include "base/text.h"
#include <unordered_set>

namespace tl::kernel {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs count as blanks. A trailing '\r' is also dropped, which covers a CR that
// was not part of a CRLF pair, such as a final line "a=1\r" with no newline after it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// "[name]" (blanks allowed around and inside): the name; nullopt for any other line.
std::optional<std::string_view> headerName(std::string_view line) {
  line = trim(line);
  // Text after the first ']' is ignored: "[ net ] x" gives "net". A lone "[" is rejected.
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trim(line.substr(1, close - 1));
}

// "key=value" that is not a comment: the key; nullopt for any other line.
std::optional<std::string_view> keyName(std::string_view line) {
  std::string_view trimmed = trim(line);
  // A line starting with ';' is a comment, and a line starting with '[' is never a key, even
  // "[a=b".
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
  size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return trim(trimmed.substr(0, equals));
}

std::string_view valueOf(std::string_view line) {
  // Callers pass only lines that keyName accepted, so an '=' is present. The value starts after
  // the first '=', so "a=b=c" gives "b=c". Quotes come off only when both ends match: 'x' gives x,
  // but "x' stays as written.
  std::string_view value = trim(line.substr(line.find('=') + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

bool hasLineBreakOrZero(std::string_view text) {
  // The view is given a length of 3 so that the NUL is part of the searched set; a plain literal
  // would end at the NUL.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

ProfileText::ProfileText(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t newline = bytes.find('\n');
    if (newline == std::string_view::npos) {
      // A last line without a newline gets an empty ending, so a file that lacks a final newline
      // comes back the same way.
      lines_.push_back(Line{std::string(bytes), ""});
      break;
    }
    // Only a '\r' directly before the '\n' becomes part of the ending; any other CR stays in the
    // text.
    bool crlf = newline > 0 && bytes[newline - 1] == '\r';
    lines_.push_back(Line{std::string(bytes.substr(0, crlf ? newline - 1 : newline)), crlf ? "\r\n" : "\n"});
    bytes.remove_prefix(newline + 1);
  }
  indexSections();
}

void ProfileText::indexSections() {
  sectionsByName_.clear();
  std::optional<std::string> open;  // the folded name of the section being walked, if it is a first
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::optional<std::string_view> name = headerName(lines_[i].text);
    if (!name) continue;
    // Each header closes the range of the first-occurrence section that is still open. For
    // example, "[a]", "k=1", "[b]", "[A]" gives a = {0,2} and b = {2,3}. The repeated [A] is not
    // stored and closes nothing, so no lookup reaches the keys under it.
    if (open) sectionsByName_.at(*open).end = i;
    std::string key = base::foldCaseOf(*name);
    bool first = sectionsByName_.emplace(key, SectionRange{i, lines_.size()}).second;
    open = first ? std::optional(std::move(key)) : std::nullopt;
  }
}

std::optional<ProfileText::SectionRange> ProfileText::findSection(std::string_view section) const {
  auto found = sectionsByName_.find(base::foldCaseOf(section));
  if (found == sectionsByName_.end()) return std::nullopt;
  return found->second;
}

std::optional<size_t> ProfileText::findKey(const SectionRange& range, std::string_view key) const {
  // The range skips the header itself and stops before the next header.
  for (size_t i = range.header + 1; i < range.end; ++i) {
    std::optional<std::string_view> name = keyName(lines_[i].text);
    if (name && base::equalsIgnoreCase(*name, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> ProfileText::value(std::string_view section, std::string_view key) const {
  std::optional<SectionRange> range = findSection(section);
  if (!range) return std::nullopt;
  std::optional<size_t> line = findKey(*range, key);
  if (!line) return std::nullopt;
  return std::string(valueOf(lines_[*line].text));
}

std::vector<std::string> ProfileText::sections() const {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const Line& line : lines_) {
    std::optional<std::string_view> name = headerName(line.text);
    // The first spelling of each name is kept. Later headers that repeat a name in any case add
    // nothing.
    if (name && seen.insert(base::foldCaseOf(*name)).second) names.emplace_back(*name);
  }
  return names;
}

std::vector<std::string> ProfileText::keys(std::string_view section) const {
  std::vector<std::string> names;
  std::optional<SectionRange> range = findSection(section);
  if (!range) return names;
  std::unordered_set<std::string> seen;
  for (size_t i = range->header + 1; i < range->end; ++i) {
    std::optional<std::string_view> name = keyName(lines_[i].text);
    if (name && seen.insert(base::foldCaseOf(*name)).second) names.emplace_back(*name);
  }
  return names;
}

std::string ProfileText::newLineEnding() const {
  // New lines copy the first line's ending. An empty text, or one whose only line has no ending,
  // uses "\n".
  return !lines_.empty() && lines_.front().ending == "\r\n" ? "\r\n" : "\n";
}

void ProfileText::set(std::string_view section, std::string_view key, std::string_view value) {
  std::string ending = newLineEnding();
  std::optional<SectionRange> range = findSection(section);
  if (!range) {
    if (!lines_.empty()) {
      // A last line without an ending gets one, so the new header starts on its own line. A blank
      // line is added as a separator unless the last line is already blank.
      if (lines_.back().ending.empty()) lines_.back().ending = ending;
      if (!trim(lines_.back().text).empty()) lines_.push_back(Line{"", ending});
    }
    lines_.push_back(Line{"[" + std::string(section) + "]", ending});
    lines_.push_back(Line{std::string(key) + "=" + std::string(value), ending});
    indexSections();
    return;
  }
  if (std::optional<size_t> line = findKey(*range, key)) {
    std::string& text = lines_[*line].text;
    // The key keeps the spelling it has in the file, with the blanks around it dropped. Everything
    // after the '=' is replaced, including any quotes, and the new value is written as given.
    text = std::string(trim(text.substr(0, text.find('=')))) + "=" + std::string(value);
    return;
  }
  // After the section's last non-blank line, so blank lines keep separating sections.
  size_t insertAt = range->end;
  while (insertAt > range->header + 1 && trim(lines_[insertAt - 1].text).empty()) --insertAt;
  // insertAt is never below header + 1, so this line is the header or a line of this section. If
  // it ended the file without an ending, it gets one before the new line follows it.
  if (lines_[insertAt - 1].ending.empty()) lines_[insertAt - 1].ending = ending;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                Line{std::string(key) + "=" + std::string(value), ending});
  indexSections();
}

bool ProfileText::removeKey(std::string_view section, std::string_view key) {
  std::optional<SectionRange> range = findSection(section);
  if (!range) return false;
  std::optional<size_t> line = findKey(*range, key);
  if (!line) return false;
  // Only the first matching line goes. A repeat of the key later in the same section stays and
  // becomes the value that lookups find.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*line));
  indexSections();
  return true;
}

bool ProfileText::removeSection(std::string_view section) {
  std::optional<SectionRange> range = findSection(section);
  if (!range) return false;
  // Removes from the first header up to the next header. A later repeat of the same section then
  // becomes the one that is found.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->header),
               lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
  indexSections();
  return true;
}

std::string ProfileText::bytes() const {
  std::string text;
  for (const Line& line : lines_) text += line.text + line.ending;
  return text;
}

bool ProfileText::validSectionName(std::string_view section) {
  // Blanks at either end would be lost when the header is read back, and a ']' would end the
  // header early.
  return !trim(section).empty() && trim(section) == section && section.find(']') == std::string_view::npos &&
         !hasLineBreakOrZero(section);
}

bool ProfileText::validKeyName(std::string_view key) {
  // A key that starts with ';' or '[' would read back as a comment or a header, and an '=' would
  // split it.
  return !trim(key).empty() && trim(key) == key && key.find('=') == std::string_view::npos && key.front() != ';' &&
         key.front() != '[' && !hasLineBreakOrZero(key);
}

// Quotes are allowed. A value that begins and ends with the same quote character comes back from
// value() without them.
bool ProfileText::validValue(std::string_view value) { return !hasLineBreakOrZero(value); }

}  // namespace tl::kernel
