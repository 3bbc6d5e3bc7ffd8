// The accessible tree as screen readers see it over AT-SPI 2: plain data, built on the program's
// thread from USER's view and handed whole to the bus thread, which answers every read from it.
// Shared by the driver and the atspi module, so it holds no platform type.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tl::host::a11y {

// AT-SPI role numbers (AtspiRole) of the roles Tonlark's windows have.
enum class Role : uint32_t {
  Alert = 2,
  CheckBox = 7,
  Dialog = 16,
  Filler = 20,
  Frame = 23,
  Icon = 26,
  Label = 29,
  List = 31,
  ListItem = 32,
  Panel = 39,
  PushButton = 43,
  RadioButton = 44,
  ScrollBar = 48,
  Text = 61,
  Application = 75,
};
const char* roleName(Role role);

// AT-SPI state numbers (AtspiStateType), bits of a 64-bit set.
enum class State : uint32_t {
  Active = 1,
  Checked = 4,
  Editable = 7,
  Enabled = 8,
  Focusable = 11,
  Focused = 12,
  Iconified = 15,
  Modal = 16,
  Selectable = 22,
  Selected = 23,
  Sensitive = 24,
  Showing = 25,
  SingleLine = 26,
  Visible = 30,
  SelectableText = 38,
  IsDefault = 39,
  Checkable = 41,
};
// The state's name in an object:state-changed event ("focused", "checked", ...).
const char* stateName(State state);
constexpr uint64_t bit(State state) { return uint64_t{1} << static_cast<uint32_t>(state); }
using StateSet = uint64_t;

// AT-SPI relation numbers (AtspiRelationType).
enum class Relation : uint32_t { LabelFor = 1, LabelledBy = 2, MemberOf = 5 };

// The interfaces a node offers beyond Accessible.
enum Interface : unsigned {
  kComponent = 1,
  kAction = 2,
  kText = 4,
  kEditableText = 8,
  kSelection = 16,
  kApplication = 32,
};

struct Extents {
  int x = 0, y = 0, width = 0, height = 0;  // on screen, device pixels
  bool operator==(const Extents&) const = default;
};

// Node paths are single elements under kObjectRoot: "root" for the application, then one per
// window, control and list item.
inline constexpr const char* kObjectRoot = "/org/a11y/atspi/accessible";
inline constexpr const char* kApplicationNode = "root";

struct Node {
  std::string parent;  // empty for the application (its parent is the registry's desktop)
  Role role = Role::Filler;
  std::string name;
  std::string description;
  StateSet states = 0;
  unsigned interfaces = 0;
  std::vector<std::string> children;
  std::vector<std::pair<Relation, std::vector<std::string>>> relations;
  Extents extents;
  std::vector<std::string> actions;  // "click", "activate"
  std::string text;                  // Text: UTF-8
  int caret = 0;                     // Text: in characters
  int selectionStart = 0, selectionEnd = 0;  // Text: in characters
  bool operator==(const Node&) const = default;
};

// One whole tree. The application node is always there.
struct Tree {
  std::map<std::string, Node> nodes;
  const Node* find(const std::string& path) const;
};
using SharedTree = std::shared_ptr<const Tree>;

// An event as AT-SPI sends it: signal `member` of org.a11y.atspi.Event.`category` from `node`,
// with detail, two numbers and one value (a string, a number, or a node reference).
struct Event {
  enum class Value { Number, String, Node };
  std::string node;
  std::string category;  // "Object", "Window", "Focus"
  std::string member;    // "StateChanged", "PropertyChange", "ChildrenChanged", ...
  std::string detail;
  int detail1 = 0, detail2 = 0;
  Value kind = Value::Number;
  std::string text;  // String: the text; Node: the node's path element
  bool operator==(const Event&) const = default;
};

// Characters (code points) of UTF-8 text, and byte offsets of character offsets.
int characterCount(const std::string& utf8);
size_t byteOffset(const std::string& utf8, int characters);

}  // namespace tl::host::a11y
