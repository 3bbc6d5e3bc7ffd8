// The help engine's document: a help file read into an index and its topics, and what the
// engine has open, for the display's help window.
//
// The help file is UTF-8 text, read line by line:
//   ;; ...                 a comment line
//   @title TEXT            the document's title (once, before the first topic)
//   @topic ID TITLE        starts a topic; ID is a word of letters, digits, '-' and '_',
//                          unique without regard to case; the topic "index" must exist and
//                          is where the engine opens the file
//   TEXT                   a line of the current topic's paragraph; lines join with a space
//   (blank line)           ends a paragraph
//   - TEXT                 a paragraph of its own, shown as a list item
//   [[ID|LABEL]] [[ID]]    inside text: a link to topic ID, shown as LABEL (or that topic's title)
// Text before the first @topic, a link to no topic, a duplicate ID or a file without an
// "index" topic is an error with its line number.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <wintypes.h>

namespace tl::help {

class HelpFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HelpLink {
  std::string target;  // topic ID
  size_t start = 0;    // the label's place in the paragraph text, in bytes
  size_t length = 0;
};

struct HelpParagraph {
  std::string text;  // links replaced by their labels
  bool listItem = false;
  std::vector<HelpLink> links;
};

struct HelpTopic {
  std::string id;
  std::string title;
  std::vector<HelpParagraph> paragraphs;
};

struct HelpDocument {
  std::string title;
  std::vector<HelpTopic> topics;                      // file order
  const HelpTopic* topic(std::string_view id) const;  // case-insensitive; null when none
  const HelpTopic& index() const;                     // the topic "index"
};

// Reads a help file; throws HelpFormatError "<line>: <what>".
HelpDocument parseHelpDocument(std::string_view text);

// What WinHelp has open: the file as the program named it and, when it could be read, its
// document. An engine that could not read the file keeps why, and shows that instead.
struct HelpSession {
  HWND owner = 0;
  std::string file;                      // as passed to WinHelp
  std::optional<HelpDocument> document;  // absent when the file is missing or malformed
  std::string problem;                   // why there is no document
  std::string topic = "index";           // the topic shown
};

// The open session, or null when help is closed.
const HelpSession* openHelpSession();

// The help window of a display driver: told when the engine opens or quits.
class HelpViewer {
 public:
  virtual ~HelpViewer() = default;
  virtual void show(const HelpSession& session) = 0;
  virtual void close() = 0;
};
// Null detaches; the viewer must outlive its attachment.
void setHelpViewer(HelpViewer* viewer);

// Closes the session without a log entry (tests that start over).
void resetHelp();

}  // namespace tl::help
