// Dialogs: creation from templates, the owner, the keyboard interface, the system menu, message
// boxes, class words and the end of a run.
#include "user_fixture.h"

#include "crt/task_state.h"
#include "user/input.h"
#include "user/service_hooks.h"
#include "user/inspect.h"
#include "support/script.h"

namespace tl::test {
namespace {

// Runs sample dialogs through the user service and checks what the dialog procedure saw, the
// commands it got and the script's logged events. Many tests swap recorder_.handler before run to
// act at WM_INITDIALOG or at a command, and run returns the dialog's result, with -1 when the
// dialog cannot start or the run was ended. Some tests replace the display driver, the modal loop
// hook or the beep sound, and must put the services back for later tests.
constexpr int kEdit = 422, kOpen = 438, kAll = 403, kDisabled = 406, kRadioA = 429, kRadioB = 430, kCheck = 439;

// A small dialog in the manner of the player: a labelled field, a default button, other buttons.
res::DialogTemplate sample(std::string className = "") {
  // Tab order of this template: edit, Open, All, the disabled Stop, Exit, then the Wave/Music
  // group and the Loop box. The static has no tab stop, but its &N mnemonic moves focus to the
  // edit after it.
  return dialogTemplate({item(437, "Static", "Open File &Name:", SS_LEFT),
                         item(kEdit, "Edit", "*.wav", WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER),
                         item(kOpen, "Button", "&Open", BS_DEFPUSHBUTTON | WS_TABSTOP),
                         item(kAll, "Button", "&All", BS_PUSHBUTTON | WS_TABSTOP),
                         item(kDisabled, "Button", "&Stop", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED),
                         item(IDCANCEL, "Button", "&Exit", BS_PUSHBUTTON | WS_TABSTOP),
                         item(kRadioA, "Button", "&Wave", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP),
                         item(kRadioB, "Button", "&Music", BS_AUTORADIOBUTTON),
                         item(kCheck, "Button", "&Loop", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP)},
                        std::move(className));
}

class Dialogs : public UserTest {};

struct KeyCase {
  std::string script;
  std::vector<std::pair<int, int>> commands;  // (ID, notification)
};

TEST_F(Dialogs, KeyboardGivesTheCommandsAUserExpects) {
  // SHIFT+TAB trace: focus starts on the edit, wraps back to Loop, then goes to Wave, the tab stop
  // of the previous group. Space then clicks Wave.
  const KeyCase cases[] = {
      {"key ENTER\n", {{kOpen, BN_CLICKED}}},                       // the default button, focus in the field
      {script::focus(kAll) + "key ENTER\n", {{kAll, BN_CLICKED}}},  // the focused push button
      {"key ESC\n", {{IDCANCEL, BN_CLICKED}}},
      {"key ALT+A\n", {{kAll, BN_CLICKED}}},            // a button's mnemonic clicks it
      {"key ALT+S\n", {}},                              // a disabled button's mnemonic does nothing
      {"key TAB\nkey SPACE\n", {{kOpen, BN_CLICKED}}},  // Tab from the field to Open, Space presses
      {"key SHIFT+TAB\nkey SHIFT+TAB\nkey SPACE\n", {{kRadioA, BN_CLICKED}}},
      {"key ALT+M\n", {{kRadioB, BN_CLICKED}}},
      {script::focus(kRadioA) + "key DOWN\n", {{kRadioB, BN_CLICKED}}},  // arrows move and check within the group
      {script::click(kCheck) + script::click(kCheck), {{kCheck, BN_CLICKED}, {kCheck, BN_CLICKED}}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.script);
    // SetUp and TearDown around each case keep one script's commands out of the next case's
    // comparison.
    SetUp();
    run(sample(), c.script);
    EXPECT_EQ(commandIds({BN_CLICKED}), c.commands);
    TearDown();
  }
}

TEST_F(Dialogs, FocusAndSelectionFollowTheDialogRules) {
  HWND dialog = 0;
  recorder_.handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> BOOL {
    if (msg == WM_INITDIALOG) {
      dialog = hwnd;
      EXPECT_EQ(GetDlgCtrlID(static_cast<HWND>(wParam)), kEdit) << "wParam is the first tab stop";
      return TRUE;
    }
    return FALSE;
  };
  // ALT+N puts focus on the edit. Four TABs then go Open, All, Exit, Wave, skipping Stop. ALT+M
  // checks Music, and ALT+W checks Wave again.
  run(sample(), "dump\nkey ALT+N\nkey TAB\nkey TAB\nkey TAB\nkey TAB\ndump\nkey ALT+M\nkey ALT+W\ndump\n");
  auto dumps = events("dump");
  ASSERT_EQ(dumps.size(), 3u);
  EXPECT_EQ(dumps[0]["focus"], kEdit);
  EXPECT_EQ(dumps[0]["controls"][1]["sel"], Json::array({0, 5})) << "the first tab stop gets the focus, selected";
  EXPECT_EQ(dumps[1]["focus"], kRadioA) << "Tab skips the disabled button";
  // controls[6] and [7] are Wave and Music, counted in template order from the static at index 0.
  EXPECT_EQ(dumps[2]["controls"][6]["checked"], 1);
  EXPECT_EQ(dumps[2]["controls"][7]["checked"], 0) << "an automatic radio clears the others of its group";
}

TEST_F(Dialogs, ProcedureReturningFalseKeepsTheFocusItSet) {
  recorder_.handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> BOOL {
    if (msg == WM_INITDIALOG) {
      SetFocus(GetDlgItem(hwnd, kAll));
      // Returning FALSE tells the dialog not to move focus, so the dump must show All rather than
      // the first tab stop.
      return FALSE;
    }
    return FALSE;
  };
  run(sample(), "dump\n");
  EXPECT_EQ(events("dump").at(0)["focus"], kAll);
}

TEST_F(Dialogs, ADisabledControlIgnoresAClickAndTheLogSaysSo) {
  // Three clicks are scripted: one on a disabled control, one on an ID that no control has, and
  // one on All. Only the last gives a command, and the first two each log an "ignored" event with
  // its reason.
  run(sample(), script::click(kDisabled) + "click 999\n" + script::click(kAll));
  EXPECT_EQ(commandIds({BN_CLICKED}), (std::vector<std::pair<int, int>>{{kAll, BN_CLICKED}}));
  auto ignored = events("ignored");
  ASSERT_EQ(ignored.size(), 2u);
  EXPECT_EQ(ignored[0], (Json{{"event", "ignored"}, {"command", "click"}, {"id", 406}, {"why", "disabled"}}));
  EXPECT_EQ(ignored[1]["why"], "no such control");
}

TEST_F(Dialogs, AHiddenControlIgnoresAClick) {
  recorder_.handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> BOOL {
    if (msg == WM_INITDIALOG) ShowWindow(GetDlgItem(hwnd, kAll), SW_HIDE);
    return msg == WM_INITDIALOG;
  };
  run(sample(), script::click(kAll));
  EXPECT_TRUE(commandIds({BN_CLICKED}).empty());
  EXPECT_EQ(events("ignored").at(0)["why"], "hidden");
}

TEST_F(Dialogs, ATemplateWithAnUnregisteredClassFails) {
  auto t = sample();
  t.items.push_back(item(500, "BorRadio", "&Voice", BS_AUTORADIOBUTTON));
  bool initialised = false;
  // The |= makes the handler return TRUE at WM_INITDIALOG and remember that it ever arrived.
  recorder_.handler = [&](HWND, UINT msg, WPARAM, LPARAM) -> BOOL { return initialised |= msg == WM_INITDIALOG; };
  EXPECT_EQ(run(t, ""), -1);
  EXPECT_FALSE(initialised);
  // With the dialog's own class unknown, nothing is created and no "dialog" event is logged.
  EXPECT_EQ(run(sample("Bordlg"), ""), -1) << "the dialog class itself is unregistered";
  EXPECT_TRUE(events("dialog").empty());
}

TEST_F(Dialogs, ControlLibraryClassesComeAndGoWithTheLibrary) {
  // Registering the library classes makes these names resolve. The lowercase "borradio" and
  // "bordlg" show the names match regardless of case, since the dump reports "Bordlg".
  ASSERT_TRUE(bwcc::registerClasses());
  auto t = dialogTemplate({item(kRadioA, "borradio", "&Wave", WS_TABSTOP | WS_GROUP),
                           item(kRadioB, "BorRadio", "&Music", WS_TABSTOP), item(kCheck, "BorCheck", "&Loop", WS_GROUP),
                           item(998, "BorBtn", "&Help...", WS_TABSTOP), item(-1, "BorShade", "", 0)},
                          "bordlg");
  // Clicking Wave then Music leaves only Music checked. The single click on Loop checks it, and
  // 998 is an ordinary push button that sends BN_CLICKED.
  run(t, script::click(kRadioA) + script::click(kRadioB) + script::click(kCheck) + "click 998\ndump\n");
  auto dump = events("dump").at(0);
  EXPECT_EQ(dump["class"], "Bordlg");
  EXPECT_EQ(dump["controls"][0]["checked"], 0) << "BorRadio is an automatic radio button";
  EXPECT_EQ(dump["controls"][1]["checked"], 1);
  EXPECT_EQ(dump["controls"][2]["checked"], 1) << "BorCheck is an automatic check box";
  EXPECT_EQ(commandIds().back(), (std::pair<int, int>{998, BN_CLICKED}));
  bwcc::unregisterClasses();
  // With the classes unregistered again, a fresh start of the same template fails.
  SetUp();
  EXPECT_EQ(run(t, ""), -1);
}

TEST_F(Dialogs, TheOwnerIsDisabledWhileTheDialogRunsAndOthersStayEnabled) {
  HWND owner = CreateWindow("Static", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0, nullptr);
  HWND other = CreateWindow("Static", "other", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0, nullptr);
  std::vector<std::pair<bool, bool>> enabled;
  recorder_.handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> BOOL {
    // The posted command arrives inside the modal loop, after init, so the enabled states it
    // records are those during the run.
    if (msg == WM_INITDIALOG) PostMessage(hwnd, WM_COMMAND, 1, 0);
    if (msg == WM_COMMAND) {
      enabled.emplace_back(IsWindowEnabled(owner), IsWindowEnabled(other));
      EndDialog(hwnd, 3);
    }
    return msg == WM_INITDIALOG;
  };
  EXPECT_EQ(run(sample(), "", owner), 3);
  EXPECT_EQ(run(sample(), "", 0), 3);
  // Owned, the owner is disabled while the other window stays enabled. Unowned, neither is
  // disabled.
  EXPECT_EQ(enabled, (std::vector<std::pair<bool, bool>>{{false, true}, {true, true}}));
  EXPECT_TRUE(IsWindowEnabled(owner)) << "enabled again when the dialog ends";
}

TEST_F(Dialogs, ATemplatePositionCountsFromTheOwnersClientAreaUnlessAbsolute) {
  HWND owner = CreateWindow("Static", "owner", WS_POPUP | WS_VISIBLE, 300, 200, 100, 80, 0, 0, 0, nullptr);
  struct Case {
    HWND owner;
    DWORD extraStyle;
    POINT expected;  // the offset from the template's own pixel position
  };
  // The owner's client area starts at (300, 200), so an owned dialog lands 300 to the right and
  // 200 lower than an unowned one. DS_ABSALIGN, or having no owner, leaves no offset.
  const Case cases[] = {{owner, 0, {300, 200}}, {owner, DS_ABSALIGN, {0, 0}}, {0, 0, {0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "owner " << (c.owner != 0) << " style " << c.extraStyle);
    res::DialogTemplate t = sample();
    t.style |= c.extraStyle;
    RECT placed{}, unowned{};
    recorder_.handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> BOOL {
      if (msg == WM_INITDIALOG) {
        GetWindowRect(hwnd, &placed);
        EndDialog(hwnd, 0);
      }
      return msg == WM_INITDIALOG;
    };
    run(t, "", c.owner);
    RECT withOwner = placed;
    // The second run is always unowned and without DS_ABSALIGN. It is the baseline the owned
    // position is measured from.
    t.style &= ~DS_ABSALIGN;
    run(t, "", 0);
    unowned = placed;
    EXPECT_EQ(withOwner.left - unowned.left, c.expected.x);
    EXPECT_EQ(withOwner.top - unowned.top, c.expected.y);
    EXPECT_EQ(withOwner.right - withOwner.left, unowned.right - unowned.left) << "the size stays";
  }
}

TEST_F(Dialogs, SystemMenuCommandsArriveAsSysCommands) {
  constexpr UINT kAbout = 450;
  recorder_.handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> BOOL {
    if (msg == WM_INITDIALOG) {
      HMENU menu = GetSystemMenu(hwnd, FALSE);
      RemoveMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
      RemoveMenu(menu, SC_SIZE, MF_BYCOMMAND);
      AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenu(menu, MF_STRING, kAbout, "About...");
      return TRUE;
    }
    // Returning TRUE for SC_CLOSE keeps the dialog open, so the script can go on after "sysmenu
    // close" and ALT+F4.
    if (msg == WM_SYSCOMMAND && wParam == SC_CLOSE) return TRUE;  // closing is the procedure's own affair
    return FALSE;
  };
  // Expected trace: About and two closes reach the procedure. Minimize is not handled, so the
  // dialog becomes iconic for the second dump. Restore brings it back for the third. The last
  // sysmenu names a number that is no longer in the menu.
  run(sample(), "dump\nsysmenu 450\nsysmenu close\nkey ALT+F4\nsysmenu minimize\ndump\nrestore\ndump\nsysmenu 61488\n");
  std::vector<WPARAM> sysCommands;
  for (const Seen& seen : recorder_.commands)
    if (seen.msg == WM_SYSCOMMAND) sysCommands.push_back(seen.wParam);
  EXPECT_EQ(sysCommands, (std::vector<WPARAM>{kAbout, SC_CLOSE, SC_CLOSE, SC_MINIMIZE, SC_RESTORE}));
  auto dumps = events("dump");
  ASSERT_EQ(dumps.size(), 3u);
  // The separator appears as null, and Maximize and Size are gone from the list.
  EXPECT_EQ(dumps[0]["menu"], Json::parse(R"(["&Restore","&Move","Mi&nimize","&Close",null,"About..."])"));
  EXPECT_EQ(dumps[1]["iconic"], true) << "Minimize acts when the procedure returns FALSE";
  EXPECT_EQ(dumps[2]["iconic"], false);
  EXPECT_EQ(events("ignored").at(0)["why"], "no such command") << "a removed entry cannot be chosen";
}

TEST_F(Dialogs, MessageBoxesAreLoggedAndAnsweredWithTheirDefaultButton) {
  std::vector<int> answers;
  recorder_.handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> BOOL {
    if (msg != WM_INITDIALOG) return FALSE;
    // No driver answers here, so each box returns its default button: IDOK for MB_OK, and IDNO for
    // MB_YESNO with MB_DEFBUTTON2.
    answers.push_back(MessageBox(hwnd, "No filename specified.", nullptr, MB_OK | MB_ICONHAND));
    answers.push_back(MessageBox(hwnd, "Again?", "Tonlark", MB_YESNO | MB_DEFBUTTON2));
    MessageBeep(MB_ICONEXCLAMATION);
    return TRUE;
  };
  run(sample(), "");
  EXPECT_EQ(answers, (std::vector<int>{IDOK, IDNO}));
  auto boxes = events("msgbox");
  ASSERT_EQ(boxes.size(), 2u);
  // A null caption is logged as "Error". The style is logged as its number: MB_OK (0) plus
  // MB_ICONHAND (16).
  EXPECT_EQ(boxes[0],
            Json::parse(R"({"event":"msgbox","caption":"Error","text":"No filename specified.","style":16})"));
  EXPECT_EQ(boxes[1]["caption"], "Tonlark");
  EXPECT_EQ(events("beep").at(0), Json::parse(R"({"event":"beep","type":48})"));
}

// The hook lambdas capture nothing, so they record into this global, which the test clears before
// installing them.
struct HookCalls {
  int starts = 0;
  bool wakeGiven = false;
  int turns = 0;
  std::vector<UINT> beeps;
};
HookCalls gHookCalls;

TEST_F(Dialogs, TheModalLoopAndMessageBeepReachWhatAnotherServiceInstalled) {
  gHookCalls = {};
  user::setModalLoopHook({[](user::ModalLoopHook::Wake wake) {
                            ++gHookCalls.starts;
                            gHookCalls.wakeGiven = wake != nullptr;
                          },
                          [] { ++gHookCalls.turns; }});
  user::setBeepSound([](UINT type) { gHookCalls.beeps.push_back(type); });
  recorder_.handler = [](HWND, UINT msg, WPARAM, LPARAM) -> BOOL {
    if (msg == WM_INITDIALOG) MessageBeep(MB_ICONEXCLAMATION);
    return msg == WM_INITDIALOG;
  };
  run(sample(), "dump\n");
  crt::connectServices();  // MMSYSTEM's own hooks again, for the tests that follow
  EXPECT_EQ(gHookCalls.starts, 1);
  EXPECT_TRUE(gHookCalls.wakeGiven);
  // The loop must start once with a wake function and turn at least once. The beep must reach the
  // installed sound and still be logged as an event.
  EXPECT_GE(gHookCalls.turns, 1);
  EXPECT_EQ(gHookCalls.beeps, std::vector<UINT>{MB_ICONEXCLAMATION});
  EXPECT_EQ(events("beep").size(), 1u);
}

// A display that shows message boxes as windows and answers them with the keyboard.
class WindowedBoxes : public user::DisplayDriver {
 public:
  // Called when the run is idle. If the active window is not a message box, the run ends.
  // Otherwise it records the owner's enabled state and the box's first control text, then answers:
  // RETURN for the first box and ESCAPE for every later one.
  user::IdleResult idle(const user::IdleRequest&) override {
    HWND active = GetActiveWindow();
    auto view = user::inspectWindow(active);
    if (!view || !view->isMessageBox) return user::IdleResult::EndRun;
    ownerEnabled.push_back(IsWindowEnabled(GetParent(active)));
    texts.push_back(view->controls.at(0).text);
    user::pressKey(active, user::Key{static_cast<UINT>(answers++ ? VK_ESCAPE : VK_RETURN)});
    return user::IdleResult::Continue;
  }
  int answers = 0;
  std::vector<bool> ownerEnabled;
  std::vector<std::string> texts;
};

TEST_F(Dialogs, WithoutADriverAnswerAMessageBoxIsAModalWindowOverItsDisabledOwner) {
  auto driver = std::make_unique<WindowedBoxes>();
  WindowedBoxes* boxes = driver.get();
  user::setDisplayDriver(std::move(driver));
  std::vector<int> answers;
  bool ownerEnabledAfter = false;
  recorder_.handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> BOOL {
    // Posting WM_USER makes both boxes open from inside the modal loop, where the driver's idle
    // calls can answer them.
    if (msg == WM_INITDIALOG) PostMessage(hwnd, WM_USER, 0, 0);
    if (msg == WM_USER) {
      answers.push_back(MessageBox(hwnd, "First", nullptr, MB_OKCANCEL));
      answers.push_back(MessageBox(hwnd, "Second", "Tonlark", MB_OKCANCEL));
      ownerEnabledAfter = IsWindowEnabled(hwnd);
      EndDialog(hwnd, 5);
    }
    return msg == WM_INITDIALOG;
  };
  // The answers come from the keys the driver pressed, IDOK then IDCANCEL. The owner is disabled
  // under each box and enabled again after, and both boxes are still logged.
  EXPECT_EQ(user::runDialog(sample(), 0, recordingProc), 5);
  EXPECT_EQ(answers, (std::vector<int>{IDOK, IDCANCEL}));
  EXPECT_EQ(boxes->ownerEnabled, (std::vector<bool>{false, false}));
  EXPECT_EQ(boxes->texts, (std::vector<std::string>{"First", "Second"}));
  EXPECT_TRUE(ownerEnabledAfter);
  EXPECT_EQ(events("msgbox").size(), 2u);
}

TEST_F(Dialogs, ClassWordsChangeEveryWindowOfTheClass) {
  HCURSOR wait = LoadCursor(0, IDC_WAIT), arrow = LoadCursor(0, IDC_ARROW);
  ASSERT_NE(wait, arrow);
  HWND first = CreateWindow("#32770", "a", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  HWND second = CreateWindow("#32770", "b", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  // Both windows share the #32770 class, so setting the cursor through one returns the old arrow
  // and shows in the other.
  EXPECT_EQ(SetClassWord(first, GCW_HCURSOR, wait), arrow);
  EXPECT_EQ(GetClassWord(second, GCW_HCURSOR), wait);
  recorder_.handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> BOOL {
    // The dialog's class word change is seen through first below, so the dialog uses #32770 too.
    // Its dump shows the wait cursor set before the run.
    if (msg == WM_INITDIALOG) SetClassWord(hwnd, GCW_HICON, 0x1234);
    return msg == WM_INITDIALOG;
  };
  run(sample(), "dump\n");
  EXPECT_EQ(events("dump").at(0)["cursor"], "wait");
  EXPECT_EQ(GetClassWord(first, GCW_HICON), 0x1234);
  EXPECT_EQ(SetClassWord(0x4321, GCW_HICON, 1), 0) << "a made-up handle is refused";
}

TEST_F(Dialogs, EndingTheRunEndsEveryModalLoopAndLaterDialogs) {
  int nestedResult = 0;
  recorder_.handler = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> BOOL {
    // The nested dialog runs while the scripted click on All is being handled. The "end" command
    // reaches that inner loop, so both runs return -1.
    if (msg == WM_COMMAND && wParam == kAll) nestedResult = user::runDialog(sample(), 0, recordingProc);
    return msg == WM_INITDIALOG;
  };
  EXPECT_EQ(run(sample(), script::click(kAll) + "end\n" + script::click(kOpen)), -1);
  EXPECT_EQ(nestedResult, -1);
  EXPECT_EQ(user::runDialog(sample(), 0, recordingProc), -1) << "a dialog after the end does not run";
  // Once the run has ended, a message box no longer waits and returns its default button, here
  // IDCANCEL.
  EXPECT_EQ(MessageBox(0, "late", nullptr, MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  for (auto [id, code] : commandIds()) EXPECT_NE(id, kOpen) << "nothing after end is run";
}

TEST_F(Dialogs, WithoutAScriptAnIdleLoopEndsTheRun) {
  // With no display driver and no script, the first idle ends the run.
  user::setDisplayDriver(nullptr);
  EXPECT_EQ(user::runDialog(sample(), 0, recordingProc), -1);
  EXPECT_TRUE(user::runEnded());
}

TEST_F(Dialogs, PaintComesWhenShownAndAgainAfterARestoreOrAnInvalidation) {
  std::vector<uint64_t> paints;
  recorder_.handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> BOOL {
    if (msg == WM_PAINT) paints.push_back(runtime::nowMs());
    if (msg == WM_COMMAND && wParam == kAll) InvalidateRect(hwnd, nullptr, TRUE);
    return msg == WM_INITDIALOG;
  };
  run(sample(), "wait 10\nminimize\nwait 10\nrestore\nwait 10\n" + script::click(kAll) + "wait 10\n");
  // The clock is virtual. First paint at 0 when shown; at 20 the restore after two waits; at 30
  // the invalidation from the click on All.
  EXPECT_EQ(paints, (std::vector<uint64_t>{0, 20, 30}));
}

TEST_F(Dialogs, StaleHandlesAreRefused) {
  HWND window = CreateWindow("Static", "x", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
  ASSERT_TRUE(IsWindow(window));
  DestroyWindow(window);
  char text[8] = "keep";
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(GetWindowText(window, text, sizeof text), 0);
  EXPECT_EQ(GetWindowLong(window, GWL_STYLE), 0);
  EXPECT_FALSE(ShowWindow(window, SW_SHOW));
  EXPECT_FALSE(DestroyWindow(window));
  HWND again = CreateWindow("Static", "y", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
  // Every call on a destroyed handle returns zero or FALSE. A new window does not get that handle
  // back straight away.
  EXPECT_NE(again, window) << "a handle just freed is not handed out again at once";
}

}  // namespace
}  // namespace tl::test
