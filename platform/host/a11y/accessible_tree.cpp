/*
 * Implements the helpers declared with the accessible tree: names for AT-SPI role and state
 * numbers, lookup of a node by its path element, and conversion between UTF-8 byte positions and
 * character counts, which the Text interface reports in characters.
 */
#include "accessible_tree.h"

namespace tl::host::a11y {

// Maps each listed role to the name returned by GetRoleName; any other number cast to Role reaches
// the fallback below.
const char* roleName(Role role) {
  switch (role) {
    case Role::Alert: return "alert";
    case Role::CheckBox: return "check box";
    case Role::Dialog: return "dialog";
    case Role::Filler: return "filler";
    case Role::Frame: return "frame";
    case Role::Icon: return "icon";
    case Role::Label: return "label";
    case Role::List: return "list";
    case Role::ListItem: return "list item";
    case Role::Panel: return "panel";
    case Role::PushButton: return "push button";
    case Role::RadioButton: return "radio button";
    case Role::ScrollBar: return "scroll bar";
    case Role::Text: return "text";
    case Role::Application: return "application";
  }
  // Reached only for values outside the enum's listed roles.
  return "unknown";
}

const char* stateName(State state) {
  switch (state) {
    case State::Active: return "active";
    case State::Checked: return "checked";
    case State::Editable: return "editable";
    case State::Enabled: return "enabled";
    case State::Focusable: return "focusable";
    case State::Focused: return "focused";
    case State::Iconified: return "iconified";
    case State::Modal: return "modal";
    case State::Selectable: return "selectable";
    case State::Selected: return "selected";
    case State::Sensitive: return "sensitive";
    case State::Showing: return "showing";
    case State::SingleLine: return "single-line";
    case State::Visible: return "visible";
    case State::SelectableText: return "selectable-text";
    case State::IsDefault: return "is-default";
    case State::Checkable: return "checkable";
  }
  return "invalid";
}

// Returns a pointer into the map, valid only while this Tree lives; null when no node has that
// path element.
const Node* Tree::find(const std::string& path) const {
  auto found = nodes.find(path);
  return found == nodes.end() ? nullptr : &found->second;
}

// Counts every byte that is not a continuation byte (10xxxxxx), so "héllo" (six bytes) gives 5.
int characterCount(const std::string& utf8) {
  int count = 0;
  for (unsigned char byte : utf8)
    if ((byte & 0xc0) != 0x80) ++count;
  return count;
}

// Returns the byte index of the lead byte of character `characters`: for "héllo" and 2, 'h' and
// 'é' are passed, the continuation byte at 2 is skipped, and 'l' at byte 3 is returned.
size_t byteOffset(const std::string& utf8, int characters) {
  if (characters <= 0) return 0;
  int seen = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xc0) != 0x80) {
      if (seen == characters) return i;
      ++seen;
    }
  }
  // Offsets at or past the last character clamp to the string's length, so the result always works
  // as a substr bound.
  return utf8.size();
}

}  // namespace tl::host::a11y
