// The dump of dialogs: one built from a template in the test, and both templates of the program
// as res/tonlark.rc gives them, loaded by the resource loader and created by the dialog manager.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include <windows.h>

#include "bwcc/bwcc.h"
#include "automation/script_runner.h"
#include "runtime/clock.h"
#include "automation/headless_driver.h"
#include "runtime/event_log.h"
#include "kernel/resources.h"
#include "user/dialog_manager.h"

namespace tl::automation {
namespace {

using Json = nlohmann::ordered_json;

// Gives each test a fresh user state and clock, and a headless display with no script. TearDown
// resets the user state before clearing the driver, so no window outlives its display.
// dumpThroughScript replaces the driver for one run.
class Dump : public ::testing::Test {
 protected:
  void SetUp() override {
    user::resetUser();
    runtime::resetClock(true);
    user::setDisplayDriver(std::make_unique<automation::HeadlessDriver>());
  }
  void TearDown() override {
    user::resetUser();
    user::setDisplayDriver(nullptr);
  }
  // Returns nonzero only for WM_INITDIALOG, which leaves focus to the dialog manager. That is why
  // the dumps report the first tab stop as focus (422 and OK). Every other message goes unhandled.
  static BOOL focusNothing(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

  // Runs the dialog under the script "dump" and returns the dump it logged.
  Json dumpThroughScript(const res::DialogTemplate& t) {
    // The log must be open before the dialog runs, because the "dump" event is written while the
    // script plays.
    std::stringstream log;
    runtime::openEventLog(log);
    // The script's only command writes the dump. When the script runs out, the dialog ends, so
    // runDialog returns instead of waiting for input.
    user::setDisplayDriver(std::make_unique<automation::HeadlessDriver>(parseScript("dump\n")));
    EXPECT_EQ(user::runDialog(t, 0, focusNothing), -1) << "the script's end ends the dialog";
    // Closed before reading, so every event the run wrote is in the stream. Each line must be
    // JSON, or Json::parse throws and fails the test.
    runtime::closeEventLog();
    for (std::string line; std::getline(log, line);) {
      Json event = Json::parse(line);
      if (event["event"] == "dump") return event;
    }
    // No "dump" event was logged.
    return nullptr;
  }
};

// The class names are given in mixed case ("static", "EDIT") and come back normalized ("Static",
// "Edit"). The OK button has WS_DISABLED and no WS_VISIBLE, so it dumps as disabled and hidden.
TEST_F(Dump, ShowsEveryFieldOfADialogBuiltFromATemplate) {
  res::DialogTemplate t;
  t.name = "Sample";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.x = 1, t.y = 2, t.cx = 100, t.cy = 60;
  t.caption = "Sample box";
  t.items = {{-1, "static", "&Name:", WS_CHILD | WS_VISIBLE, 2, 2, 30, 8},
             {422, "EDIT", "*.wav", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 13, 60, 12},
             {424, "ListBox", "", WS_CHILD | WS_VISIBLE | LBS_SORT | WS_TABSTOP, 6, 30, 60, 20},
             {1, "Button", "OK", WS_CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 70, 40, 24, 12}};
  HWND dialog = user::createDialog(t, 0, focusNothing, 0);
  ASSERT_TRUE(dialog);
  // The strings are added out of order, but LBS_SORT stores "a.wav" before "b.wav". Selecting
  // index 1 therefore selects "b.wav", which is the "sel":1 below.
  SendDlgItemMessage(dialog, 424, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b.wav"));
  SendDlgItemMessage(dialog, 424, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a.wav"));
  SendDlgItemMessage(dialog, 424, LB_SETCURSEL, 1, 0);
  ShowWindow(dialog, SW_SHOWNORMAL);
  // The edit control holds focus, and its whole five-character text is selected, so "sel" is
  // [0,5]. WS_SYSMENU gives the six-item system menu. Each rect repeats the template's x, y, cx,
  // cy.
  Json expected = Json::parse(R"({"event":"dump","template":"Sample","title":"Sample box","class":"#32770",
    "iconic":false,"enabled":true,"focus":422,"cursor":"arrow",
    "menu":["&Restore","&Move","&Size","Mi&nimize","Ma&ximize","&Close"],
    "controls":[
      {"id":-1,"class":"Static","text":"&Name:","rect":[2,2,30,8],"enabled":true,"visible":true},
      {"id":422,"class":"Edit","text":"*.wav","rect":[5,13,60,12],"enabled":true,"visible":true,"sel":[0,5]},
      {"id":424,"class":"ListBox","text":"","rect":[6,30,60,20],"enabled":true,"visible":true,"items":["a.wav","b.wav"],"sel":1},
      {"id":1,"class":"Button","text":"OK","rect":[70,40,24,12],"enabled":false,"visible":false,"checked":0}]})");
  // dumpWindow is called directly here, without a script, and its event line is parsed back for
  // the comparison.
  EXPECT_EQ(Json::parse(runtime::eventLine(dumpWindow(dialog))), expected);
}

// One control as the dump gives it: ID, class, caption and rectangle.
struct Expected {
  int id;
  const char* className;
  const char* text;
  std::array<int, 4> rect;
};

// The count is asserted first so the index below never runs past the dump. A fatal failure here
// returns only from this helper, and the calling test goes on.
void expectControls(const Json& dump, const std::vector<Expected>& controls) {
  ASSERT_EQ(dump["controls"].size(), controls.size());
  for (size_t i = 0; i < controls.size(); ++i) {
    const Json& control = dump["controls"][i];
    const Expected& want = controls[i];
    SCOPED_TRACE(std::to_string(i) + ": " + want.text);
    EXPECT_EQ(control["id"], want.id);
    EXPECT_EQ(control["class"], want.className);
    EXPECT_EQ(control["text"], want.text);
    // Json(want.rect) turns the four numbers into a JSON array, so they compare with the dump's
    // "rect".
    EXPECT_EQ(control["rect"], Json(want.rect));
  }
}

// Checks the dump that the script produces and also the template's own fields as loaded from the
// resources.
TEST_F(Dump, TheAboutBoxTemplate) {
  const res::DialogTemplate* about = res::findDialog("ABOUTBOX_DLG");
  ASSERT_TRUE(about);
  Json dump = dumpThroughScript(*about);
  EXPECT_EQ(dump["template"], "ABOUTBOX_DLG");
  EXPECT_EQ(dump["title"], "About Tonlark.");
  EXPECT_EQ(dump["class"], "#32770") << "the standard dialog class";
  EXPECT_EQ(dump["focus"], 1) << "OK, the only tab stop";
  EXPECT_EQ(dump["cursor"], "arrow");
  expectControls(dump, {{-1, "Static", "Tonlark 1.0", {8, 4, 180, 10}}, {1, "Button", "OK", {85, 243, 24, 12}}});
  EXPECT_EQ(dump["controls"][1]["checked"], 0);
  EXPECT_EQ(about->x, 66);
  EXPECT_EQ(about->y, 9);
  EXPECT_EQ(about->cx, 197);
  EXPECT_EQ(about->cy, 256);
  EXPECT_EQ(about->fontName, "Helv");
  EXPECT_EQ(about->fontPointSize, 8);
  // The low four style bits hold the button type. OK is a plain push button, not BS_DEFPUSHBUTTON,
  // yet it still gets focus as the only tab stop.
  EXPECT_EQ(about->items[1].style & 0x0F, BS_PUSHBUTTON) << "not a default button";
  EXPECT_TRUE(about->items[1].style & WS_TABSTOP);
  EXPECT_EQ(about->items[0].style & 0x0F, SS_CENTER);
}

// The template is found by "play" but dumps as "Play", so the lookup must not depend on case.
TEST_F(Dump, ThePlayerTemplate) {
  const res::DialogTemplate* play = res::findDialog("play");
  ASSERT_TRUE(play);
  // The template's BorRadio, BorCheck, BorBtn and BorShade classes are not registered yet, so
  // creation fails. The classes must be registered before the scripted run.
  EXPECT_EQ(user::createDialog(*play, 0, focusNothing, 0), 0) << "its classes come with the control library";
  ASSERT_TRUE(bwcc::registerClasses());
  Json dump = dumpThroughScript(*play);
  EXPECT_EQ(dump["template"], "Play");
  // The dialog class comes from the control library instead of "#32770".
  EXPECT_EQ(dump["class"], "Bordlg");
  EXPECT_EQ(dump["focus"], 422);
  EXPECT_EQ(dump["menu"].size(), 6u);
  expectControls(dump, {{437, "Static", " Open File &Name:", {3, 2, 66, 9}},
                        {422, "Edit", "", {5, 13, 60, 12}},
                        {-1, "Static", "&Files:", {6, 31, 63, 9}},
                        {424, "ListBox", "", {6, 43, 60, 49}},
                        {-1, "Static", "&Directories:", {77, 31, 62, 9}},
                        {426, "ListBox", "", {76, 43, 60, 48}},
                        {438, "Button", "&Open", {4, 94, 31, 11}},
                        {403, "Button", "&All", {37, 94, 32, 11}},
                        {2, "Button", "&Exit", {188, 149, 31, 11}},
                        {427, "Static", "&Queue:", {7, 108, 27, 9}},
                        {428, "ListBox", "", {5, 119, 130, 50}},
                        {-1, "Static", " Status:", {73, 95, 26, 9}},
                        {402, "Static", "Text", {99, 95, 130, 9}},
                        {435, "Button", "&Play ", {152, 119, 31, 11}},
                        {406, "Button", "&Stop ", {188, 119, 30, 11}},
                        {404, "Button", "Pa&Use ", {153, 134, 30, 11}},
                        {405, "Button", "&Continue ", {188, 134, 30, 11}},
                        {-1, "Static", " Path:", {73, 2, 96, 9}},
                        {401, "Static", "Text", {75, 14, 88, 10}},
                        {451, "Button", "Clea&r", {152, 149, 31, 11}},
                        {430, "BorRadio", "&Music", {147, 55, 30, 10}},
                        {431, "BorRadio", "&Voice", {147, 67, 28, 10}},
                        {429, "BorRadio", "&Wave", {147, 43, 28, 10}},
                        {998, "BorBtn", "&Help...", {186, 5, 32, 20}},
                        {-1, "Static", " File Type:", {145, 32, 34, 8}},
                        {-1, "Static", "Options:", {188, 32, 30, 8}},
                        {439, "BorCheck", "Loop", {188, 43, 32, 10}},
                        {440, "BorCheck", "Random", {188, 55, 37, 10}},
                        {441, "BorCheck", "Autostart", {188, 67, 40, 10}},
                        {442, "BorCheck", "Repeat", {188, 79, 37, 10}},
                        {432, "BorRadio", "Mci", {147, 79, 28, 10}},
                        {-1, "BorShade", "", {3, 11, 67, 16}},
                        {-1, "BorShade", "", {73, 11, 97, 16}},
                        {-1, "BorShade", "", {73, 30, 67, 63}},
                        {-1, "BorShade", "", {3, 30, 67, 63}},
                        {-1, "BorShade", "", {3, 107, 137, 62}},
                        {-1, "BorShade", "", {143, 30, 38, 63}},
                        {-1, "BorShade", "", {185, 30, 44, 63}},
                        {-1, "BorShade", "", {147, 107, 75, 62}}});
  // Of all the controls, only Stop (406), Pause (404) and Continue (405) start disabled. All of
  // them are visible.
  for (const Json& control : dump["controls"]) {
    bool disabled = control["id"] == 406 || control["id"] == 404 || control["id"] == 405;
    EXPECT_EQ(control["enabled"], !disabled) << control["id"];
    EXPECT_TRUE(control["visible"]) << control["id"];
  }
  EXPECT_EQ(play->cx, 232);
  EXPECT_EQ(play->cy, 171);
  EXPECT_EQ(play->fontName, "System");
  EXPECT_EQ(play->fontPointSize, 10);
  // Without WS_POPUP, the dialog opens as an overlapped window that can be minimized but not
  // maximized or resized.
  EXPECT_FALSE(play->style & WS_POPUP) << "an overlapped window";
  EXPECT_TRUE(play->style & WS_MINIMIZEBOX);
  EXPECT_TRUE(play->style & WS_SYSMENU);
  EXPECT_FALSE(play->style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(play->style & WS_THICKFRAME);
  // Every interactive control is a tab stop.
  for (const res::DialogItem& control : play->items) {
    // Static and BorShade are the only non-interactive classes. Every other control has
    // WS_TABSTOP, and they never do.
    bool interactive = control.className != "Static" && control.className != "BorShade";
    EXPECT_EQ((control.style & WS_TABSTOP) != 0, interactive) << control.id;
    // Open (438) is the only control checked for being the default push button.
    if (control.id == 438) {
      EXPECT_EQ(control.style & 0x0F, BS_DEFPUSHBUTTON);
    }
  }
  // Unregistering leaves the control library's classes absent again for the tests that follow.
  bwcc::unregisterClasses();
}

}  // namespace
}  // namespace tl::automation
