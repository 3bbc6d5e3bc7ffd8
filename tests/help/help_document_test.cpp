// The help file format, and the program's own help file read through it.
#include <gtest/gtest.h>

#include <set>

#include "help/help_document.h"
#include "kernel/resources.h"

namespace {

using tl::help::HelpDocument;
using tl::help::HelpFormatError;
using tl::help::parseHelpDocument;

// A ";;" line is skipped and CRLF endings are accepted; indented lines join the line before with
// one space, a blank line ends a paragraph, "- " starts a list item, and a link without a label
// shows the target topic's title.
TEST(HelpDocument, ParagraphsListItemsAndLinks) {
  HelpDocument document = parseHelpDocument(
      ";; comment\r\n@title The Title\n@topic index Contents\nFirst line\n  joined here.\n\n"
      "- [[Other]] item\n  continued\n- See [[other|the rest]] now.\n@topic other Other Things\nBody.\n");
  EXPECT_EQ(document.title, "The Title");
  ASSERT_EQ(document.topics.size(), 2u);
  const auto& index = document.index();
  ASSERT_EQ(index.paragraphs.size(), 3u);
  EXPECT_EQ(index.paragraphs[0].text, "First line joined here.");
  EXPECT_FALSE(index.paragraphs[0].listItem);
  // "[[Other]]" shows as "Other Things", the title of topic other, while the link's target is the
  // topic ID in lower case.
  EXPECT_EQ(index.paragraphs[1].text, "Other Things item continued");
  EXPECT_TRUE(index.paragraphs[1].listItem);
  EXPECT_EQ(index.paragraphs[1].links.at(0).target, "other");
  const auto& link = index.paragraphs[2].links.at(0);
  // start and length index the link's label within the paragraph's finished text, not within the
  // source line.
  EXPECT_EQ(index.paragraphs[2].text.substr(link.start, link.length), "the rest");
  // Topic lookup ignores case and gives a pointer into document.topics, or null when no topic has
  // that ID.
  EXPECT_EQ(document.topic("OTHER"), &document.topics[1]);
  EXPECT_EQ(document.topic("none"), nullptr);
}

// One malformed input and a part of the message it must be refused with.
struct Faulty {
  const char* text;
  const char* message;
};

// Shown in test output by the fault it must report.
void PrintTo(const Faulty& faulty, std::ostream* out) { *out << '"' << faulty.message << '"'; }

class HelpDocumentFaults : public testing::TestWithParam<Faulty> {};

// The parser must throw HelpFormatError, and what() only has to contain the expected part, which
// carries the line number as "N: " where a line is at fault.
TEST_P(HelpDocumentFaults, RefusedWithLine) {
  try {
    parseHelpDocument(GetParam().text);
    FAIL() << "accepted: " << GetParam().text;
  } catch (const HelpFormatError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
  }
}

// IDs are compared without case, so INDEX repeats index; an empty label, a "/" in an ID, a missing
// title, an unknown directive and a second @title are all refused, and an empty text fails because
// it has no index topic.
INSTANTIATE_TEST_SUITE_P(Table, HelpDocumentFaults,
                         testing::Values(Faulty{"", "no topic \"index\""},
                                         Faulty{"loose text\n@topic index I\n", "1: text before the first @topic"},
                                         Faulty{"@topic index I\n@topic INDEX J\n", "2: topic INDEX is defined twice"},
                                         Faulty{"@topic index I\nsee [[nowhere]]\n",
                                                "2: a link to the unknown topic \"nowhere\""},
                                         Faulty{"@topic index I\nsee [[index\n", "2: a link without ]]"},
                                         Faulty{"@topic index I\n[[index|]]\n", "a link without a label"},
                                         Faulty{"@topic index\n", "1: topic index needs a title"},
                                         Faulty{"@topic in/dex I\n", "1: a topic needs an ID"},
                                         Faulty{"@topic index I\n@picture x\n", "2: unknown directive @picture"},
                                         Faulty{"@title A\n@title B\n", "2: @title must come once"}));

// The help file shipped with the program: every topic reachable from the index, and the
// subjects that the program's help must explain.
TEST(ProgramHelpFile, ReadsAndCoversThePlayer) {
  // The help file is read from the program's own resources, so the test does not depend on files
  // on disk.
  const std::vector<uint8_t>* bytes = tl::res::findFile("tonlark.hlp");
  ASSERT_NE(bytes, nullptr);
  // The view only points at the resource's bytes; the document is built without a separate copy of
  // the text.
  HelpDocument document =
      parseHelpDocument(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  // Only the index topic's links are gathered, so every other topic must be reachable from the
  // index in one step.
  std::set<std::string> linkedFromIndex;
  for (const auto& paragraph : document.index().paragraphs)
    for (const auto& link : paragraph.links) linkedFromIndex.insert(link.target);
  std::string all;
  for (const auto& topic : document.topics) {
    if (topic.id != "index") {
      EXPECT_TRUE(linkedFromIndex.count(topic.id)) << topic.id << " not in the index";
    }
    for (const auto& paragraph : topic.paragraphs) all += paragraph.text + "\n";
  }
  // Each subject is searched as a case-sensitive substring of all paragraphs joined, which is why
  // both the menu word "Loop" and the key "loop" are listed.
  for (const char* subject : {"Play",
                              "Stop",
                              "Pause",
                              "Continue",
                              "Clear",
                              "Exit",
                              "All",
                              "Open",
                              "Loop",
                              "Random",
                              "Autostart",
                              "tonlark.ini",
                              "sounddir",
                              "loop",
                              "random",
                              "autostart",
                              "filetype",
                              "$TONLARK_WINDIR",
                              "$XDG_CONFIG_HOME/tonlark",
                              "~/.config/tonlark",
                              "SOUND="})
    EXPECT_NE(all.find(subject), std::string::npos) << subject;
}

}  // namespace
