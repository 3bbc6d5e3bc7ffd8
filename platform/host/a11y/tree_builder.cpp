/*
 * Builds the accessible tree served over AT-SPI from snapshots of the program's top-level windows
 * and of the windows the display shows itself, and works out the events that lead from one tree to
 * the next. buildTree adds the application node, then hands each window to addWindow (controls,
 * labels, list items, radio groups) and each display window to addDriverWindow (line labels and
 * scroll bar). Node paths are strings built from handles by windowNode, controlNode and itemNode,
 * and targetOf parses them back so a request can reach its window. eventsBetween compares two
 * trees node by node and orders the events as losses, then window creation and destruction, then
 * gains.
 */
#include "tree_builder.h"

#include <algorithm>
#include <cstdio>

namespace tl::host::a11y {
namespace {

// Mask for the bits of a button's style that hold its type, compared below against the BS_ type
// values.
constexpr DWORD kButtonType = 0x0f;
// Mask for the bits of a static control's style that hold its type, compared below against the SS_
// type values.
constexpr DWORD kStaticType = 0x1f;

// The class names are checked before the kind, so these classes get their role whatever their kind
// or style.
Role controlRole(const user::ControlView& control) {
  const std::string& cls = control.className;
  if (cls == "BorShade") return Role::Panel;
  if (cls == "BorRadio") return Role::RadioButton;
  if (cls == "BorCheck") return Role::CheckBox;
  switch (control.kind) {
    case user::ControlKind::Edit: return Role::Text;
    case user::ControlKind::ListBox: return Role::List;
    case user::ControlKind::Button:
      // Example: BS_AUTOCHECKBOX | WS_TABSTOP masks to BS_AUTOCHECKBOX and gives CheckBox; any
      // type not listed, default push buttons included, gives PushButton.
      switch (control.style & kButtonType) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return Role::CheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return Role::RadioButton;
        case BS_GROUPBOX: return Role::Panel;
        default: return Role::PushButton;
      }
    case user::ControlKind::Static: {
      DWORD type = control.style & kStaticType;
      if (type == SS_ICON) return Role::Icon;
      // The left, centred and right text types (those up to SS_RIGHT), plus simple and no-wrap
      // text, show words and become labels; every other static type becomes a filler.
      bool text = type <= SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
      return text ? Role::Label : Role::Filler;
    }
    case user::ControlKind::Other: break;
  }
  return Role::Filler;
}

bool isPressable(Role role) {
  return role == Role::PushButton || role == Role::CheckBox || role == Role::RadioButton;
}

Extents extentsOf(const user::ScreenRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// Where the display shows a window: as it says, else at the window model's own pixels.
user::ScreenPlacement placementOf(const user::WindowView& window, const Screen& screen) {
  // Without a placement from the display, frame and client are both the model's own rectangle, so
  // onScreen maps at scale 1.
  auto found = screen.placements.find(window.hwnd);
  if (found != screen.placements.end()) return found->second;
  const RECT& r = window.pixels;
  user::ScreenRect client{r.left, r.top, r.right - r.left, r.bottom - r.top};
  return {client, client};
}

// A rectangle of the window's client area (model pixels) where the display shows it.
Extents onScreen(const RECT& rect, const user::WindowView& window, const user::ScreenPlacement& placement) {
  // The max(1, …) keeps an empty window from dividing by zero.
  const int modelW = std::max(1, int(window.pixels.right - window.pixels.left));
  const int modelH = std::max(1, int(window.pixels.bottom - window.pixels.top));
  const user::ScreenRect& client = placement.client;
  // Integer scaling, truncated: a model 320 wide shown 640 wide maps x = 10 to client.x + 20.
  auto x = [&](int v) { return client.x + v * client.width / modelW; };
  auto y = [&](int v) { return client.y + v * client.height / modelH; };
  // Width and height come from the mapped edges, so controls that touch in the model still touch
  // on screen.
  return {x(rect.left), y(rect.top), x(rect.right) - x(rect.left), y(rect.bottom) - y(rect.top)};
}

// Inclusive on every edge, so a rectangle contains itself.
bool contains(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The radio buttons that go with `radio`: those inside the smallest frame (shade or group box)
// around it, or every radio button of the window when no frame holds it.
std::vector<size_t> radioGroup(const user::WindowView& window, const std::vector<Role>& roles, size_t radio) {
  const RECT& at = window.controls[radio].pixels;
  std::optional<RECT> frame;
  // Width is widened to long before the product is taken.
  auto area = [](const RECT& r) { return long(r.right - r.left) * (r.bottom - r.top); };
  for (size_t i = 0; i < window.controls.size(); ++i) {
    const RECT& candidate = window.controls[i].pixels;
    // The comparison is strict, so between frames of equal area the first in control order is
    // kept.
    if (roles[i] == Role::Panel && contains(candidate, at) && (!frame || area(candidate) < area(*frame)))
      frame = candidate;
  }
  std::vector<size_t> members;
  // The radio itself always lies in its frame, so it is always among its own members.
  for (size_t i = 0; i < window.controls.size(); ++i)
    if (roles[i] == Role::RadioButton && (!frame || contains(*frame, window.controls[i].pixels)))
      members.push_back(i);
  return members;
}

// The window node is stored last, after the loop has added its children and, for a message box,
// its description.
void addWindow(Tree& tree, const user::WindowView& window, HWND active, const Screen& screen) {
  const std::string path = windowNode(window.hwnd);
  Node node;
  node.parent = kApplicationNode;
  // A message box is an alert, an owned window a dialog, and any other a frame.
  node.role = window.isMessageBox ? Role::Alert : window.owner ? Role::Dialog : Role::Frame;
  node.name = window.title;
  node.interfaces = kComponent;
  const bool showing = window.visible && !window.iconic;
  if (window.enabled) node.states |= bit(State::Enabled) | bit(State::Sensitive);
  if (window.visible) node.states |= bit(State::Visible);
  if (showing) node.states |= bit(State::Showing);
  if (window.iconic) node.states |= bit(State::Iconified);
  if (window.hwnd == active) node.states |= bit(State::Active);
  // Windows built from a template, and message boxes, are marked modal.
  if (!window.templateName.empty() || window.isMessageBox) node.states |= bit(State::Modal);
  const user::ScreenPlacement placement = placementOf(window, screen);
  node.extents = extentsOf(placement.frame);

  // Roles are worked out up front because the radio groups after the loop need the role of every
  // control.
  std::vector<Role> roles;
  for (const user::ControlView& control : window.controls) roles.push_back(controlRole(control));
  std::string lastLabel;  // the path of the label since which no list or edit came
  for (size_t i = 0; i < window.controls.size(); ++i) {
    const user::ControlView& control = window.controls[i];
    const std::string controlPath = controlNode(window.hwnd, control.hwnd);
    node.children.push_back(controlPath);
    Node child;
    child.parent = path;
    child.role = roles[i];
    child.interfaces = kComponent;
    child.extents = onScreen(control.pixels, window, placement);
    if (control.enabled) child.states |= bit(State::Enabled) | bit(State::Sensitive);
    if (control.visible) child.states |= bit(State::Visible);
    // Showing needs the control visible and its window visible and not iconic.
    if (control.visible && showing) child.states |= bit(State::Showing);
    if (control.focused) child.states |= bit(State::Focused);
    const bool takesFocus = isPressable(child.role) || child.role == Role::Text || child.role == Role::List;
    if (takesFocus) child.states |= bit(State::Focusable);
    if (isPressable(child.role)) {
      child.name = spokenText(control.text);
      child.interfaces |= kAction;
      child.actions = {"click"};
    }
    if (control.isDefaultButton) child.states |= bit(State::IsDefault);
    if (child.role == Role::CheckBox || child.role == Role::RadioButton) {
      child.states |= bit(State::Checkable);
      if (control.checked) child.states |= bit(State::Checked);
    }
    if (child.role == Role::Label) {
      child.name = spokenText(control.text);
      child.text = child.name;
      child.interfaces |= kText;
      // A message box is described by all its labels joined with spaces, in control order.
      if (window.isMessageBox) node.description += (node.description.empty() ? "" : " ") + child.name;
      lastLabel = controlPath;
    }
    if (child.role == Role::Text || child.role == Role::List) {
      // An edit or list is named by the nearest label before it, which is already in the tree from
      // an earlier pass. Clearing the label means it names one control at most: with label, edit,
      // edit, the second edit stays unnamed.
      if (!lastLabel.empty()) {
        child.name = tree.nodes[lastLabel].name;
        child.relations.push_back({Relation::LabelledBy, {lastLabel}});
        tree.nodes[lastLabel].relations.push_back({Relation::LabelFor, {controlPath}});
        lastLabel.clear();
      }
    }
    if (child.role == Role::Text) {
      child.interfaces |= kText | kEditableText;
      child.states |= bit(State::Editable) | bit(State::SingleLine) | bit(State::SelectableText);
      child.text = control.text;
      // The selection is held as byte offsets into the text; characterCount turns each into an
      // offset of the form the nodes use.
      child.selectionStart = characterCount(control.text.substr(0, size_t(control.selStart)));
      child.selectionEnd = characterCount(control.text.substr(0, size_t(control.selEnd)));
      child.caret = child.selectionEnd;
    }
    if (child.role == Role::List) {
      child.interfaces |= kSelection;
      for (size_t item = 0; item < control.items.size(); ++item) {
        const std::string itemPath = itemNode(window.hwnd, control.hwnd, int(item));
        child.children.push_back(itemPath);
        Node entry;
        entry.parent = controlPath;
        entry.role = Role::ListItem;
        entry.name = control.items[item];
        entry.text = entry.name;
        entry.interfaces = kText | kAction;
        entry.actions = {"activate"};
        // Items take the list's enabled, sensitive and visible states, but not Showing or Focused.
        entry.states = (child.states & (bit(State::Enabled) | bit(State::Sensitive) | bit(State::Visible))) |
                       bit(State::Selectable);
        if (int(item) == control.selection) entry.states |= bit(State::Selected);
        tree.nodes[itemPath] = std::move(entry);
      }
    }
    tree.nodes[controlPath] = std::move(child);
  }
  // A second pass runs once every control node exists; each radio gets one MemberOf relation
  // naming all its group, itself included.
  for (size_t i = 0; i < window.controls.size(); ++i) {
    if (roles[i] != Role::RadioButton) continue;
    std::vector<std::string> members;
    for (size_t member : radioGroup(window, roles, i))
      members.push_back(controlNode(window.hwnd, window.controls[member].hwnd));
    tree.nodes[controlNode(window.hwnd, window.controls[i].hwnd)].relations.push_back(
        {Relation::MemberOf, std::move(members)});
  }
  tree.nodes[path] = std::move(node);
}

bool overlaps(const user::ScreenRect& a, const user::ScreenRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// A window the display shows of its own: a frame with its text, a label per line, and its scroll bar.
void addDriverWindow(Tree& tree, const user::DriverWindowView& window) {
  // Line labels are stored as "<path>l<i>" and the scroll bar as "<path>s".
  const std::string path = driverWindowNode(window.key);
  constexpr StateSet kShown = bit(State::Enabled) | bit(State::Sensitive) | bit(State::Visible) | bit(State::Showing);
  Node node;
  node.parent = kApplicationNode;
  node.role = Role::Frame;
  node.name = window.title;
  node.interfaces = kComponent;
  node.extents = extentsOf(window.frame);
  node.states = kShown | (window.active ? bit(State::Active) : 0);
  for (size_t i = 0; i < window.lines.size(); ++i) {
    const user::DriverWindowView::Line& line = window.lines[i];
    const std::string linePath = path + "l" + std::to_string(i);
    node.children.push_back(linePath);
    Node label;
    label.parent = path;
    label.role = Role::Label;
    label.name = label.text = line.text;
    label.interfaces = kComponent | kText;
    label.extents = extentsOf(line.screen);
    // A line outside the visible page stays Visible but is not Showing.
    label.states = overlaps(line.screen, window.page) ? kShown : kShown & ~bit(State::Showing);
    tree.nodes[linePath] = std::move(label);
  }
  if (window.scrollBar) {
    const std::string barPath = path + "s";
    node.children.push_back(barPath);
    Node bar;
    bar.parent = path;
    bar.role = Role::ScrollBar;
    bar.interfaces = kComponent;
    bar.extents = extentsOf(*window.scrollBar);
    bar.states = kShown;
    tree.nodes[barPath] = std::move(bar);
  }
  tree.nodes[path] = std::move(node);
}

Event stateEvent(const std::string& node, State state, bool on) {
  return {node, "Object", "StateChanged", stateName(state), on ? 1 : 0, 0, Event::Value::Number, ""};
}

// The order here sets the order of a node's state events.
constexpr State kAnnouncedStates[] = {State::Focused, State::Checked, State::Enabled, State::Sensitive,
                                      State::Selected, State::Active,  State::Showing, State::Visible,
                                      State::Iconified};

// The events of one node present in both trees; gains are kept apart to follow every loss.
void nodeEvents(const std::string& path, const Node& old, const Node& now, std::vector<Event>& losses,
                std::vector<Event>& gains) {
  for (State state : kAnnouncedStates) {
    bool was = old.states & bit(state), is = now.states & bit(state);
    if (was == is) continue;
    // For window roles a change of Active also gives a Window Activate or Deactivate, placed
    // before its StateChanged event.
    if (now.role == Role::Frame || now.role == Role::Dialog || now.role == Role::Alert) {
      if (state == State::Active)
        (is ? gains : losses).push_back({path, "Window", is ? "Activate" : "Deactivate", "", 0, 0,
                                         Event::Value::String, now.name});
    }
    (is ? gains : losses).push_back(stateEvent(path, state, is));
    // A node gaining focus announces Focus after its StateChanged event.
    if (state == State::Focused && is) gains.push_back({path, "Focus", "Focus", "", 0, 0, Event::Value::Number, ""});
  }
  if (old.name != now.name)
    gains.push_back({path, "Object", "PropertyChange", "accessible-name", 0, 0, Event::Value::String, now.name});
  if (old.text != now.text) {
    // The changed middle: what the common start and end of the two texts leave.
    size_t prefix = 0;
    while (prefix < old.text.size() && prefix < now.text.size() && old.text[prefix] == now.text[prefix]) ++prefix;
    while (prefix > 0 && (static_cast<unsigned char>(now.text[prefix]) & 0xc0) == 0x80) --prefix;
    size_t suffix = 0;
    // The suffix is bounded by what the prefix leaves, so the two never overlap and the lengths
    // below never underflow. Example: "cat" to "cart" gives prefix 2 and suffix 1, so nothing is
    // removed and "r" is inserted at 2.
    while (suffix < old.text.size() - prefix && suffix < now.text.size() - prefix &&
           old.text[old.text.size() - 1 - suffix] == now.text[now.text.size() - 1 - suffix])
      ++suffix;
    while (suffix > 0 && (static_cast<unsigned char>(now.text[now.text.size() - suffix]) & 0xc0) == 0x80) --suffix;
    const int at = characterCount(now.text.substr(0, prefix));
    std::string removed = old.text.substr(prefix, old.text.size() - prefix - suffix);
    std::string inserted = now.text.substr(prefix, now.text.size() - prefix - suffix);
    // A replacement is announced as a delete and then an insert at the same offset.
    if (!removed.empty())
      gains.push_back({path, "Object", "TextChanged", "delete", at, characterCount(removed), Event::Value::String,
                       removed});
    if (!inserted.empty())
      gains.push_back({path, "Object", "TextChanged", "insert", at, characterCount(inserted), Event::Value::String,
                       inserted});
  }
  if (now.interfaces & kEditableText) {
    // Caret events also follow any text change, even when the caret offset stays the same.
    if (old.caret != now.caret || old.text != now.text)
      gains.push_back({path, "Object", "TextCaretMoved", "", now.caret, 0, Event::Value::Number, ""});
    if (old.selectionStart != now.selectionStart || old.selectionEnd != now.selectionEnd)
      gains.push_back({path, "Object", "TextSelectionChanged", "", 0, 0, Event::Value::Number, ""});
  }
  // After the common leading run, removals go from the end backwards so each index is still valid
  // when read, then additions follow. Example: [a,b,c] to [a,d] removes 2 and 1, then adds d at 1.
  if (old.children != now.children) {
    size_t common = 0;
    while (common < old.children.size() && common < now.children.size() && old.children[common] == now.children[common])
      ++common;
    for (size_t i = old.children.size(); i-- > common;)
      gains.push_back({path, "Object", "ChildrenChanged", "remove", int(i), 0, Event::Value::Node, old.children[i]});
    for (size_t i = common; i < now.children.size(); ++i)
      gains.push_back({path, "Object", "ChildrenChanged", "add", int(i), 0, Event::Value::Node, now.children[i]});
  }
}

}  // namespace

// Example: window 12, control 34, item 5 give "w12c34i5".
std::string windowNode(HWND topLevel) { return "w" + std::to_string(topLevel); }
std::string controlNode(HWND topLevel, HWND control) { return windowNode(topLevel) + "c" + std::to_string(control); }
std::string itemNode(HWND topLevel, HWND control, int index) {
  return controlNode(topLevel, control) + "i" + std::to_string(index);
}

std::string driverWindowNode(const std::string& key) { return "d" + key; }

// The longest form is tried first; %n with the full-length check rejects trailing text, so
// display-window and application paths give nullopt. A window target has control 0; any non-item
// target has item -1.
std::optional<Target> targetOf(const std::string& node) {
  unsigned window = 0, control = 0;
  int item = -1, used = 0;
  Target target;
  if (std::sscanf(node.c_str(), "w%uc%ui%d%n", &window, &control, &item, &used) == 3 && size_t(used) == node.size())
    target = {HWND(window), HWND(control), item};
  else if (std::sscanf(node.c_str(), "w%uc%u%n", &window, &control, &used) == 2 && size_t(used) == node.size())
    target = {HWND(window), HWND(control), -1};
  else if (std::sscanf(node.c_str(), "w%u%n", &window, &used) == 1 && size_t(used) == node.size())
    target = {HWND(window), 0, -1};
  else
    return std::nullopt;
  return target;
}

// "&&" keeps one '&'; a single '&' is dropped, and so is a lone trailing one; spaces are then
// trimmed at both ends. Example: " &Save " gives "Save", "A && B" gives "A & B", and all spaces
// give "".
std::string spokenText(const std::string& caption) {
  std::string spoken;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    else if (caption[i] == '&') continue;
    spoken += caption[i];
  }
  size_t first = spoken.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return spoken.substr(first, spoken.find_last_not_of(' ') - first + 1);
}

// Program windows come before display windows among the application's children; the application
// node is stored last, once its children are listed.
Tree buildTree(const std::vector<user::WindowView>& windows, HWND active, const Screen& screen) {
  Tree tree;
  Node application;
  application.role = Role::Application;
  application.name = "Tonlark";
  application.interfaces = kApplication;
  for (const user::WindowView& window : windows) {
    application.children.push_back(windowNode(window.hwnd));
    addWindow(tree, window, active, screen);
  }
  for (const user::DriverWindowView& window : screen.driverWindows) {
    application.children.push_back(driverWindowNode(window.key));
    addDriverWindow(tree, window);
  }
  tree.nodes[kApplicationNode] = std::move(application);
  return tree;
}

// Only top-level nodes get Create and Destroy; nodes appearing or vanishing inside a window are
// announced by their parent's ChildrenChanged.
std::vector<Event> eventsBetween(const Tree& before, const Tree& after) {
  std::vector<Event> losses, gains, lifetimes;
  for (const auto& [path, node] : after.nodes) {
    const Node* old = before.find(path);
    if (old) nodeEvents(path, *old, node, losses, gains);
    else if (node.parent == kApplicationNode)
      lifetimes.push_back({path, "Window", "Create", "", 0, 0, Event::Value::String, node.name});
  }
  // Each Destroy is put at the front, so every Destroy comes before any Create, in the reverse of
  // the old tree's order.
  for (const auto& [path, node] : before.nodes)
    if (node.parent == kApplicationNode && !after.find(path))
      lifetimes.insert(lifetimes.begin(), {path, "Window", "Destroy", "", 0, 0, Event::Value::String, node.name});
  // A window created is announced before the focus moves into it; one destroyed before the focus returns.
  std::vector<Event> events = std::move(losses);
  events.insert(events.end(), lifetimes.begin(), lifetimes.end());
  events.insert(events.end(), gains.begin(), gains.end());
  return events;
}

}  // namespace tl::host::a11y
