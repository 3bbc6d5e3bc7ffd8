// The text of a profile (INI) file: lookups and edits that keep every line they do not change.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tl::kernel {

class ProfileText {
 public:
  // Any bytes: lines that are neither section headers nor keys are kept as they stand.
  explicit ProfileText(std::string_view bytes);

  // The value of a key (blanks and one pair of matching quotes removed); nullopt when absent.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  // Section names, and the keys of a section, in file order without repeats.
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;

  // Sets a key, creating the section at the end when absent.
  void set(std::string_view section, std::string_view key, std::string_view value);
  // Removes a key or a whole section; false when there was none.
  bool removeKey(std::string_view section, std::string_view key);
  bool removeSection(std::string_view section);

  std::string bytes() const;

  // Names and values that a line can hold without changing the file's structure.
  static bool validSectionName(std::string_view section);
  static bool validKeyName(std::string_view key);
  static bool validValue(std::string_view value);

 private:
  struct Line {
    std::string text;  // without its line ending
    std::string ending;
  };
  // The first header of a section and the end of its lines (the next header or the end).
  struct SectionRange {
    size_t header;
    size_t end;
  };
  std::optional<SectionRange> findSection(std::string_view section) const;
  std::optional<size_t> findKey(const SectionRange& range, std::string_view key) const;
  std::string newLineEnding() const;
  // Finds every section's first header once, so a lookup in a large file does not walk it.
  void indexSections();

  std::vector<Line> lines_;
  std::unordered_map<std::string, SectionRange> sectionsByName_;  // lower-case name: first range
};

}  // namespace tl::kernel
