// The help file reader: topics, paragraphs and links, checked as a whole.
#include "help/help_document.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"

namespace tl::help {
namespace {

// Empty IDs fail; the cast keeps bytes above 127 from reaching isalnum as negative values.
bool validId(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

// Only spaces and tabs are trimmed; an all-blank line gives an empty view.
std::string_view trim(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

// The message starts with the line number, as "12: a link without ]]".
[[noreturn]] void fail(int line, const std::string& what) { throw HelpFormatError(std::to_string(line) + ": " + what); }

// A paragraph as written, before its links are resolved.
struct RawParagraph {
  std::string text;
  bool listItem = false;
  int line = 0;
};

struct RawTopic {
  HelpTopic topic;
  std::vector<RawParagraph> paragraphs;
};

// Example: "See [[Index|the start]] now" gives the text "See the start now" and one link to the
// index topic with start 4, length 9.
HelpParagraph resolveLinks(const RawParagraph& raw, const HelpDocument& document) {
  HelpParagraph paragraph;
  paragraph.listItem = raw.listItem;
  size_t pos = 0;
  while (true) {
    size_t open = raw.text.find("[[", pos);
    // Appends the text up to the next "[[", or all the rest when there is none.
    paragraph.text += raw.text.substr(pos, open == std::string::npos ? std::string::npos : open - pos);
    if (open == std::string::npos) break;
    size_t close = raw.text.find("]]", open + 2);
    if (close == std::string::npos) fail(raw.line, "a link without ]]");
    std::string_view inside = std::string_view(raw.text).substr(open + 2, close - open - 2);
    size_t bar = inside.find('|');
    // When there is no '|', substr takes the whole inside as the target.
    std::string target(trim(inside.substr(0, bar)));
    const HelpTopic* topic = document.topic(target);
    if (!topic) fail(raw.line, "a link to the unknown topic \"" + target + "\"");
    // Without a '|' the label is the target's title; "[[x|  ]]" trims to an empty label and fails.
    std::string label(bar == std::string_view::npos ? topic->title : std::string(trim(inside.substr(bar + 1))));
    if (label.empty()) fail(raw.line, "a link without a label");
    // The link stores the topic's own ID, as the file defined it, not the case written in the
    // link.
    paragraph.links.push_back(HelpLink{topic->id, paragraph.text.size(), label.size()});
    paragraph.text += label;
    pos = close + 2;
  }
  return paragraph;
}

}  // namespace

// Linear, case-insensitive, first match; the parser rejects IDs that differ only in case, so there
// is at most one.
const HelpTopic* HelpDocument::topic(std::string_view id) const {
  for (const HelpTopic& candidate : topics)
    if (base::equalsIgnoreCase(candidate.id, id)) return &candidate;
  return nullptr;
}

const HelpTopic& HelpDocument::index() const {
  const HelpTopic* found = topic("index");
  if (!found) throw HelpFormatError("the document has no index");
  return *found;
}

// Two passes: lines are gathered into raw topics, and links are resolved only after every topic
// exists, so a link may name a topic defined later in the file.
HelpDocument parseHelpDocument(std::string_view text) {
  HelpDocument document;
  std::vector<RawTopic> raw;
  // Cleared at every blank line and directive, and reset after each new paragraph, so it never
  // points into a vector a later push_back has moved.
  RawParagraph* open = nullptr;  // the paragraph that a text line continues
  int line = 0;
  bool titleSeen = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view whole = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    ++line;
    // Accepts CRLF line ends.
    if (!whole.empty() && whole.back() == '\r') whole.remove_suffix(1);
    std::string_view content = trim(whole);
    // Comment lines are skipped without ending the open paragraph, so the text on either side
    // joins.
    if (content.starts_with(";;")) continue;
    if (content.empty()) {
      open = nullptr;
      continue;
    }
    if (content.starts_with("@")) {
      open = nullptr;
      size_t space = content.find_first_of(" \t");
      std::string_view directive = content.substr(0, space);
      std::string_view rest = space == std::string_view::npos ? std::string_view{} : trim(content.substr(space));
      if (directive == "@title") {
        // A second @title, or one after any @topic, is an error.
        if (titleSeen || !raw.empty()) fail(line, "@title must come once, before the first topic");
        if (rest.empty()) fail(line, "@title needs a text");
        document.title = std::string(rest);
        titleSeen = true;
      } else if (directive == "@topic") {
        size_t idEnd = rest.find_first_of(" \t");
        std::string_view id = rest.substr(0, idEnd);
        std::string_view title = idEnd == std::string_view::npos ? std::string_view{} : trim(rest.substr(idEnd));
        if (!validId(id)) fail(line, "a topic needs an ID of letters, digits, '-' and '_'");
        if (title.empty()) fail(line, "topic " + std::string(id) + " needs a title");
        // Duplicates are found without regard to case, matching HelpDocument::topic.
        for (const RawTopic& existing : raw)
          if (base::equalsIgnoreCase(existing.topic.id, id))
            fail(line, "topic " + std::string(id) + " is defined twice");
        raw.push_back(RawTopic{HelpTopic{std::string(id), std::string(title), {}}, {}});
      } else {
        fail(line, "unknown directive " + std::string(directive));
      }
      continue;
    }
    if (raw.empty()) fail(line, "text before the first @topic");
    // "- " always starts a new paragraph; plain lines after it continue that list item until a
    // blank line.
    bool listItem = content.starts_with("- ");
    if (listItem || !open) {
      raw.back().paragraphs.push_back(RawParagraph{"", listItem, line});
      open = &raw.back().paragraphs.back();
      if (listItem) content = trim(content.substr(2));
    } else {
      // Continued lines join with a single space.
      open->text += ' ';
    }
    open->text += content;
  }
  // Topics are copied without paragraphs first, so document.topic can find every link target while
  // paragraphs are resolved.
  for (const RawTopic& topic : raw) document.topics.push_back(HelpTopic{topic.topic.id, topic.topic.title, {}});
  // Reported with the last line's number, as the missing topic has no line of its own.
  if (!document.topic("index")) fail(line, "the file has no topic \"index\"");
  for (size_t i = 0; i < raw.size(); ++i)
    for (const RawParagraph& paragraph : raw[i].paragraphs)
      document.topics[i].paragraphs.push_back(resolveLinks(paragraph, document));
  return document;
}

}  // namespace tl::help
