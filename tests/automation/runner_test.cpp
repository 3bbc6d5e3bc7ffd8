// The script runner on a live dialog: what each command logs, and what it refuses.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include <windows.h>

#include "automation/script_runner.h"
#include "runtime/clock.h"
#include "automation/headless_driver.h"
#include "runtime/event_log.h"
#include "user/dialog_manager.h"

namespace tl::automation {
namespace {

using Json = nlohmann::ordered_json;

// Each BN_CLICKED id the dialog procedure sees, in order. SetUp clears it so a test sees only its
// own run.
std::vector<UINT> gCommands;

// Answers TRUE to WM_INITDIALOG and FALSE to everything else, which leaves all other handling to
// the dialog manager's default.
BOOL recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return TRUE;
  // The notification code is read from the high word of lParam, the 16-bit WM_COMMAND packing.
  if (msg == WM_COMMAND && HIWORD(lParam) == BN_CLICKED) {
    gCommands.push_back(static_cast<UINT>(wParam));
    // The button that was pressed goes grey under the focus, as Stop does when playback ends.
    if (wParam == 403) EnableWindow(GetDlgItem(hwnd, 403), FALSE);
  }
  return FALSE;
}

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user state is reset and the event log opened before any dialog runs, so the dialog's own
    // start and end events land in log_.
    user::resetUser();
    runtime::resetClock(true);
    runtime::openEventLog(log_);
    gCommands.clear();
  }
  void TearDown() override {
    // Dropping the headless driver and closing the log here keeps one test's script and log out of
    // the next.
    user::resetUser();
    user::setDisplayDriver(nullptr);
    runtime::closeEventLog();
  }
  // Installs a headless driver that plays the parsed script, then runs a dialog with edit 422,
  // default push button 438 and button 403. Returns runDialog's result.
  int run(const std::string& script) {
    user::setDisplayDriver(std::make_unique<automation::HeadlessDriver>(parseScript(script)));
    res::DialogTemplate t;
    t.name = "Runner";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = 100, t.cy = 60;
    t.caption = "Runner";
    t.items = {{422, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 60, 12},
               {438, "Button", "&Open", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 20, 30, 12},
               {403, "Button", "&All", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 40, 20, 30, 12}};
    return user::runDialog(t, 0, recordingProc);
  }
  // Splits the captured log into lines and parses each as one JSON object, so tests can index
  // events by position.
  std::vector<Json> events() const {
    std::vector<Json> result;
    std::istringstream lines(log_.str());
    for (std::string line; std::getline(lines, line);) result.push_back(Json::parse(line));
    return result;
  }
  std::stringstream log_;
};

TEST_F(Runner, MarksResourcesAndRefusalsAreLogged) {
  // There are eight lines: log[0] (unchecked), one for each of the six commands, then the dialog's
  // end. select is refused because 422 is an edit, and sysmenu 450 names no command.
  EXPECT_EQ(run("mark \"start\"\nresources\ndrop /tmp/a.wav\nfocus 999\nselect 422 0\nsysmenu 450\n"), -1);
  std::vector<Json> log = events();
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[1], (Json{{"event", "mark"}, {"text", "start"}}));
  EXPECT_EQ(log[2]["event"], "resources");
  for (const char* field : {"global_blocks", "local_blocks", "files", "wave_devices", "mci_devices"})
    EXPECT_TRUE(log[2].contains(field)) << field;
  EXPECT_EQ(log[3], (Json{{"event", "ignored"}, {"command", "drop"}, {"why", "drops not accepted"}}));
  EXPECT_EQ(log[4], (Json{{"event", "ignored"}, {"command", "focus"}, {"id", 999}, {"why", "no such control"}}));
  EXPECT_EQ(log[5]["why"], "no such control") << "an edit is no list box";
  EXPECT_EQ(log[6]["why"], "no such command");
  EXPECT_EQ(log[7], (Json{{"event", "dialog"}, {"template", "Runner"}, {"state", "end"}, {"result", -1}}));
}

TEST_F(Runner, EnterOnAButtonDisabledUnderTheFocusGoesToTheDefaultButton) {
  // Clicking 403 records it and disables it while it still has the focus. ENTER then reaches the
  // default button 438, giving {403, 438}.
  run("click 403\nkey ENTER\n");
  EXPECT_EQ(gCommands, (std::vector<UINT>{403, 438}));
}

}  // namespace
}  // namespace tl::automation
