// The help-file reader on arbitrary text. A document it accepts has its index, unique topic IDs
// and links that land inside their paragraph on a topic that exists; written back out in the
// file's own syntax it reads as the same document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "help/help_document.h"

namespace {

using tl::help::HelpDocument;
using tl::help::HelpParagraph;

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "fuzz_help: %s\n", why);
  std::abort();
}

// A label that is its topic's title is written as a bare link: a title may hold "]]". A label
// that ends in "]" is followed by a space (trimmed when read), so that its "]" is not taken for
// the first of the closing pair.
std::string paragraphSource(const HelpDocument& document, const HelpParagraph& paragraph) {
  std::string out = paragraph.listItem ? "- " : "";
  size_t at = 0;
  for (const auto& link : paragraph.links) {
    out += paragraph.text.substr(at, link.start - at);
    const std::string label = paragraph.text.substr(link.start, link.length);
    const bool bare = label == document.topic(link.target)->title;
    out += "[[" + link.target + (bare ? "" : "|" + label + (label.ends_with(']') ? " " : "")) + "]]";
    at = link.start + link.length;
  }
  out += paragraph.text.substr(at) + "\r\n\r\n";
  // A paragraph whose first line was "-" and went on reads "- ...": split there again, so
  // that it is not taken for a list item.
  if (!paragraph.listItem && out.starts_with("- ")) out.replace(0, 2, "-\r\n");
  return out;
}

std::string documentSource(const HelpDocument& document) {
  std::string out = document.title.empty() ? "" : "@title " + document.title + "\r\n";
  for (const auto& topic : document.topics) {
    out += "@topic " + topic.id + " " + topic.title + "\r\n";
    for (const auto& paragraph : topic.paragraphs) out += paragraphSource(document, paragraph);
  }
  return out;
}

bool sameDocument(const HelpDocument& a, const HelpDocument& b) {
  if (a.title != b.title || a.topics.size() != b.topics.size()) return false;
  for (size_t t = 0; t < a.topics.size(); ++t) {
    const auto &x = a.topics[t], &y = b.topics[t];
    if (x.id != y.id || x.title != y.title || x.paragraphs.size() != y.paragraphs.size()) return false;
    for (size_t p = 0; p < x.paragraphs.size(); ++p) {
      const auto &m = x.paragraphs[p], &n = y.paragraphs[p];
      if (m.text != n.text || m.listItem != n.listItem || m.links.size() != n.links.size()) return false;
      for (size_t l = 0; l < m.links.size(); ++l)
        if (m.links[l].target != n.links[l].target || m.links[l].start != n.links[l].start ||
            m.links[l].length != n.links[l].length)
          return false;
    }
  }
  return true;
}

void check(const HelpDocument& document) {
  document.index();
  for (size_t t = 0; t < document.topics.size(); ++t) {
    const auto& topic = document.topics[t];
    if (document.topic(topic.id) != &topic) fail("two topics answer to one ID");
    for (const auto& paragraph : topic.paragraphs)
      for (const auto& link : paragraph.links) {
        if (link.length == 0 || link.start > paragraph.text.size() ||
            link.length > paragraph.text.size() - link.start)
          fail("a link lies outside its paragraph");
        if (!document.topic(link.target)) fail("a link names no topic");
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  HelpDocument document;
  try {
    document = tl::help::parseHelpDocument(text);
  } catch (const tl::help::HelpFormatError&) {
    return 0;
  }
  check(document);
  try {
    if (!sameDocument(document, tl::help::parseHelpDocument(documentSource(document))))
      fail("the document written back reads differently");
  } catch (const tl::help::HelpFormatError& error) {
    std::fprintf(stderr, "fuzz_help: %s\n", error.what());
    fail("the document written back is refused");
  }
  return 0;
}
