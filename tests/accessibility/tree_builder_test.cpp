// The accessible tree built from USER's view, and the events between two trees, on views made by
// hand: names, roles, relations and the order a screen reader needs the events in.
#include <gtest/gtest.h>

#include "host/a11y/tree_builder.h"

namespace tl::host::a11y {
namespace {

// Tests buildTree, which turns USER window views into an accessible tree, and eventsBetween, which
// lists the events leading from one tree to the next. Both run on a hand-made Play dialog. Helpers
// build that dialog and flatten events to strings, so a whole sequence compares at once. The cases
// cover spoken captions, node paths, roles, names, label and group relations, states, and extents
// under a screen placement. They also cover the help window and event order for focus, text, list,
// radio, enable and message box changes.
constexpr HWND kWindow = 7;

// Fills only the fields given here; selection, items, checks and focus are set afterwards on the
// returned dialog.
user::ControlView control(HWND hwnd, int id, const char* cls, const char* text, DWORD style, RECT pixels,
                          user::ControlKind kind) {
  user::ControlView view;
  view.hwnd = hwnd;
  view.id = id;
  view.className = cls;
  view.text = text;
  view.style = style;
  view.pixels = pixels;
  view.kind = kind;
  return view;
}

// A dialog with a labelled edit and list, two radio buttons in a shade and one outside it.
user::WindowView dialog() {
  user::WindowView view;
  view.hwnd = kWindow;
  view.title = "Tonlark";
  view.templateName = "Play";
  view.pixels = {100, 50, 400, 300};
  using K = user::ControlKind;
  // Order matters: each Static comes before the control it names, and the tests index controls by
  // position (1 edit, 3 list, 5 and 6 shaded radio buttons, 7 Open, 8 outside radio).
  view.controls = {
      control(20, -1, "Static", " Open File &Name:", SS_LEFT, {0, 0, 60, 10}, K::Static),
      control(21, 422, "Edit", "*.wav", 0, {0, 10, 60, 20}, K::Edit),
      control(22, -1, "Static", "&Files:", SS_LEFT, {0, 30, 60, 40}, K::Static),
      control(23, 424, "ListBox", "", 0, {0, 40, 60, 90}, K::ListBox),
      control(24, -1, "BorShade", "", 0, {100, 0, 200, 100}, K::Other),
      control(25, 429, "BorRadio", "&Wave", BS_AUTORADIOBUTTON, {110, 10, 190, 20}, K::Button),
      control(26, 430, "BorRadio", "&Music", BS_AUTORADIOBUTTON, {110, 30, 190, 40}, K::Button),
      control(27, 438, "Button", "&Open", BS_DEFPUSHBUTTON, {0, 100, 40, 110}, K::Button),
      control(28, 432, "BorRadio", "Mci", BS_AUTORADIOBUTTON, {210, 10, 250, 20}, K::Button),
  };
  // A selection end of 5 on the five-character edit text is read back as caret 5.
  view.controls[1].selEnd = 5;
  view.controls[3].items = {"a.wav", "b.wav"};
  view.controls[5].checked = 1;
  view.controls[7].isDefaultButton = true;
  view.controls[7].focused = true;
  return view;
}

// Every control path in these tests belongs to kWindow.
std::string node(HWND control) { return controlNode(kWindow, control); }

TEST(AccessibleTreeTest, SpokenTextDropsTheMnemonicMarkerAndTheSpacesAround) {
  // A single & is dropped wherever it stands, a doubled && leaves one &, and leading and trailing
  // spaces go, so a caption of spaces alone becomes empty.
  const std::pair<const char*, const char*> cases[] = {
      {"&Open", "Open"}, {"Pa&Use ", "PaUse"}, {" Open File &Name:", "Open File Name:"},
      {"Save && Quit", "Save & Quit"}, {"Trailing&", "Trailing"}, {"   ", ""},
  };
  for (const auto& [caption, expected] : cases) EXPECT_EQ(spokenText(caption), expected) << caption;
}

TEST(AccessibleTreeTest, NodePathsLeadBackToTheirWindowControlAndItem) {
  EXPECT_EQ(targetOf(windowNode(3))->control, HWND(0));
  std::optional<Target> item = targetOf(itemNode(3, 9, 12));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->topLevel, HWND(3));
  EXPECT_EQ(item->control, HWND(9));
  EXPECT_EQ(item->item, 12);
  EXPECT_EQ(targetOf(controlNode(3, 9))->item, -1);
  // Each listed string, empty or with parts missing, extra or unknown, must give no target.
  for (const char* bad : {"", "root", "w", "w3x", "w3c", "w3c9i", "w3c9i2z"}) EXPECT_FALSE(targetOf(bad)) << bad;
}

TEST(AccessibleTreeTest, ControlsHaveTheirRolesNamesRelationsAndStates) {
  // The second argument names the active window, so the frame is Active; all nine controls become
  // its children.
  Tree tree = buildTree({dialog()}, kWindow, {});
  const Node& window = *tree.find(windowNode(kWindow));
  EXPECT_EQ(window.role, Role::Frame);
  EXPECT_TRUE(window.states & bit(State::Active));
  ASSERT_EQ(window.children.size(), 9u);

  const Node& edit = *tree.find(node(21));
  EXPECT_EQ(edit.role, Role::Text);
  EXPECT_EQ(edit.name, "Open File Name:");
  EXPECT_EQ(edit.text, "*.wav");
  EXPECT_EQ(edit.caret, 5);
  EXPECT_TRUE(edit.interfaces & kEditableText);
  // The label relation holds both ways: the edit is LabelledBy the Static before it, and that
  // Static is LabelFor the edit.
  EXPECT_EQ(edit.relations, (decltype(edit.relations){{Relation::LabelledBy, {node(20)}}}));
  EXPECT_EQ(tree.find(node(20))->relations, (decltype(edit.relations){{Relation::LabelFor, {node(21)}}}));

  const Node& list = *tree.find(node(23));
  EXPECT_EQ(list.name, "Files:");
  ASSERT_EQ(list.children.size(), 2u);
  EXPECT_EQ(tree.find(list.children[1])->name, "b.wav");
  EXPECT_EQ(tree.find(list.children[1])->actions, std::vector<std::string>{"activate"});

  // The radio buttons in the shade are one group; the one outside it goes with every radio button.
  const Node& wave = *tree.find(node(25));
  // MemberOf lists the group in control order and includes the button itself.
  EXPECT_EQ(wave.relations, (decltype(wave.relations){{Relation::MemberOf, {node(25), node(26)}}}));
  EXPECT_TRUE(wave.states & bit(State::Checked));
  EXPECT_FALSE(tree.find(node(26))->states & bit(State::Checked));
  // Radio 28 lies at x 210, right of the shade's 100 to 200, so its group is all three radio
  // buttons.
  EXPECT_EQ(tree.find(node(28))->relations.front().second, (std::vector<std::string>{node(25), node(26), node(28)}));

  const Node& open = *tree.find(node(27));
  EXPECT_EQ(open.role, Role::PushButton);
  EXPECT_EQ(open.name, "Open");
  // Both IsDefault and Focused must be set; the mask ignores every other state.
  EXPECT_EQ(open.states & (bit(State::IsDefault) | bit(State::Focused)), bit(State::IsDefault) | bit(State::Focused));
  EXPECT_EQ(tree.find(node(24))->role, Role::Panel);
}

// Flattens each event to "node category:member:detail detail1 detail2 text", so a whole sequence
// compares as one vector.
std::vector<std::string> described(const std::vector<Event>& events) {
  std::vector<std::string> lines;
  for (const Event& e : events)
    lines.push_back(e.node + " " + e.category + ":" + e.member + ":" + e.detail + " " + std::to_string(e.detail1) +
                    " " + std::to_string(e.detail2) + " " + e.text);
  return lines;
}

// The dialog's client area is 300 x 250 model pixels; the edit field is at (0, 10), 60 x 10 of them.
TEST(AccessibleTreeTest, ExtentsAreWhereTheDisplayShowsTheWindow) {
  struct Case {
    const char* what;
    std::optional<user::ScreenPlacement> placement;
    Extents window, edit;
  };
  // For the edit unplaced, the window's 100, 50 plus its own 0, 10 gives 100, 60. Placed, the
  // client origin 504, 328 plus 0, 10 gives 504, 338 at full size. Halved, the client is 150 of
  // 300 pixels, so 2, 14 plus 0, 5 gives 2, 19, and 60 x 10 becomes 30 x 5.
  const Case cases[] = {
      {"no placement: the model's own pixels", std::nullopt, {100, 50, 300, 250}, {100, 60, 60, 10}},
      {"placed by the window manager, below our caption",
       user::ScreenPlacement{{500, 300, 308, 282}, {504, 328, 300, 250}}, {500, 300, 308, 282}, {504, 338, 60, 10}},
      {"shown shrunk to half its size",
       user::ScreenPlacement{{0, 0, 154, 141}, {2, 14, 150, 125}}, {0, 0, 154, 141}, {2, 19, 30, 5}},
  };
  for (const Case& c : cases) {
    Screen screen;
    if (c.placement) screen.placements[kWindow] = *c.placement;
    Tree tree = buildTree({dialog()}, kWindow, screen);
    EXPECT_EQ(tree.find(windowNode(kWindow))->extents, c.window) << c.what;
    EXPECT_EQ(tree.find(node(21))->extents, c.edit) << c.what;
  }
}

// The help window: a frame with its lines as labels (those scrolled away not showing) and its scroll bar.
TEST(AccessibleTreeTest, TheDisplaysOwnWindowIsAFrameWithItsText) {
  user::DriverWindowView help;
  help.key = "help";
  help.title = "Tonlark Help";
  help.frame = {40, 30, 480, 400};
  help.page = {40, 58, 464, 372};
  // The page runs from y 58 to 430; the second line starts at 430, below it, so it is visible but
  // not showing.
  help.lines = {{"Contents", {50, 68, 80, 20}}, {"Playing a file", {50, 430, 120, 16}}};
  help.scrollBar = user::ScreenRect{504, 58, 16, 372};
  help.active = true;
  const Tree without = buildTree({dialog()}, 0, {});
  const Tree with = buildTree({dialog()}, 0, Screen{{}, {help}});

  const std::string path = driverWindowNode("help");
  // targetOf refuses the help window's path, because it names no USER window or control.
  EXPECT_FALSE(targetOf(path));
  const Node& frame = *with.find(path);
  EXPECT_EQ(frame.role, Role::Frame);
  EXPECT_EQ(frame.name, "Tonlark Help");
  EXPECT_EQ(frame.extents, (Extents{40, 30, 480, 400}));
  EXPECT_TRUE(frame.states & bit(State::Active));
  ASSERT_EQ(frame.children.size(), 3u);
  const Node& first = *with.find(frame.children[0]);
  EXPECT_EQ(first.role, Role::Label);
  EXPECT_EQ(first.text, "Contents");
  EXPECT_TRUE(first.interfaces & kText);
  EXPECT_TRUE(first.states & bit(State::Showing));
  EXPECT_EQ(with.find(frame.children[1])->states & (bit(State::Showing) | bit(State::Visible)), bit(State::Visible));
  EXPECT_EQ(with.find(frame.children[2])->role, Role::ScrollBar);
  EXPECT_EQ(with.find(frame.children[2])->extents, (Extents{504, 58, 16, 372}));

  // Only the first event is checked: adding the frame starts with Window:Create, and removing it
  // starts with Window:Destroy.
  const std::vector<std::string> opened = described(eventsBetween(without, with));
  EXPECT_EQ(opened.front(), path + " Window:Create: 0 0 Tonlark Help");
  EXPECT_EQ(described(eventsBetween(with, without)).front(), path + " Window:Destroy: 0 0 Tonlark Help");
}

TEST(AccessibleTreeTest, EventsTellHowOneTreeBecameTheNext) {
  user::WindowView before = dialog();
  const Tree first = buildTree({before}, kWindow, {});
  const std::string w = windowNode(kWindow);
  struct Case {
    const char* what;
    void (*change)(user::WindowView& view);
    std::vector<std::string> events;
  };
  // Each case changes a fresh dialog and expects every event against the first tree, in order. In
  // the typing case, "*.wav" becomes "*.voc": the shared prefix "*." gives offset 2 and the
  // changed characters give length 3, as a delete then an insert, before the caret and selection
  // events.
  const Case cases[] = {
      {"the focus moves: the loss comes first",
       [](user::WindowView& v) { v.controls[7].focused = false, v.controls[1].focused = true; },
       {node(27) + " Object:StateChanged:focused 0 0 ", node(21) + " Object:StateChanged:focused 1 0 ",
        node(21) + " Focus:Focus: 0 0 "}},
      {"typing over the selected text",
       [](user::WindowView& v) { v.controls[1].text = "*.voc", v.controls[1].selStart = v.controls[1].selEnd = 5; },
       {node(21) + " Object:TextChanged:delete 2 3 wav", node(21) + " Object:TextChanged:insert 2 3 voc",
        node(21) + " Object:TextCaretMoved: 5 0 ", node(21) + " Object:TextSelectionChanged: 0 0 "}},
      {"an entry joins a list", [](user::WindowView& v) { v.controls[3].items.push_back("c.wav"); },
       {node(23) + " Object:ChildrenChanged:add 2 0 " + itemNode(kWindow, 23, 2)}},
      {"a radio button is chosen", [](user::WindowView& v) { v.controls[5].checked = 0, v.controls[6].checked = 1; },
       {node(25) + " Object:StateChanged:checked 0 0 ", node(26) + " Object:StateChanged:checked 1 0 "}},
      {"a button is disabled", [](user::WindowView& v) { v.controls[7].enabled = false; },
       {node(27) + " Object:StateChanged:enabled 0 0 ", node(27) + " Object:StateChanged:sensitive 0 0 "}},
  };
  for (const Case& c : cases) {
    user::WindowView after = dialog();
    c.change(after);
    EXPECT_EQ(described(eventsBetween(first, buildTree({after}, kWindow, {}))), c.events) << c.what;
  }

  // A message box: created before it is activated, the player deactivated before either.
  user::WindowView box;
  box.hwnd = 9;
  box.title = "Error";
  box.isMessageBox = true;
  box.owner = kWindow;
  box.controls = {control(30, -1, "Static", "Not a wave file.", SS_LEFT, {}, user::ControlKind::Static)};
  // Naming 9 as active makes the box active and the player inactive, which brings the deactivation
  // events.
  Tree withBox = buildTree({before, box}, 9, {});
  EXPECT_EQ(withBox.find(windowNode(9))->role, Role::Alert);
  EXPECT_EQ(withBox.find(windowNode(9))->description, "Not a wave file.");
  // Expected order: the player's Window:Deactivate, its active state off, the box's Window:Create,
  // then the application gaining the box as child 1 after the player.
  EXPECT_EQ(described(eventsBetween(first, withBox)),
            (std::vector<std::string>{w + " Window:Deactivate: 0 0 Tonlark", w + " Object:StateChanged:active 0 0 ",
                                      windowNode(9) + " Window:Create: 0 0 Error",
                                      std::string(kApplicationNode) + " Object:ChildrenChanged:add 1 0 " + windowNode(9)}));
  EXPECT_EQ(described(eventsBetween(withBox, first)).front(), windowNode(9) + " Window:Destroy: 0 0 Error");
}

}  // namespace
}  // namespace tl::host::a11y
