// Messages: re-entrant SendMessage, posted messages after the current one, timers on the virtual
// clock, registered messages and the message-filter hook.
#include "user_fixture.h"

namespace tl::test {
namespace {

// A command ID that the dialog posts to itself. The first test also sends 101 and 102, which it
// handles as the inner and innermost levels.
constexpr UINT kSelfCommand = 100;

// An empty fixture that gives these tests their own name. Setup, teardown, run() and events() all
// come from UserTest.
class Messages : public UserTest {};

TEST_F(Messages, SendMessageInsideADialogProcedureRunsTheWholeHandlerFirst) {
  std::vector<std::string> order;
  recorder_.handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> BOOL {
    if (msg == WM_INITDIALOG) {
      // Posted rather than sent, so the chain of commands starts inside the dialog's message loop
      // once WM_INITDIALOG has returned.
      PostMessage(hwnd, WM_COMMAND, kSelfCommand, 0);
      return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    if (wParam == kSelfCommand) {
      order.push_back("outer begins");
      // A SendMessage to the dialog's own window runs the procedure again before it returns. The
      // nested handler therefore finishes between "outer begins" and "outer ends".
      SendMessage(hwnd, WM_COMMAND, kSelfCommand + 1, 0);
      order.push_back("outer ends");
      // EndDialog comes only after both nested sends have returned, and 7 becomes the result that
      // run() returns.
      EndDialog(hwnd, 7);
    } else if (wParam == kSelfCommand + 1) {
      order.push_back("inner begins");
      SendMessage(hwnd, WM_COMMAND, kSelfCommand + 2, 0);
      order.push_back("inner ends");
    } else {
      order.push_back("innermost");
    }
    return TRUE;
  };
  // The script is empty, so the run ends only through the handler's own EndDialog.
  EXPECT_EQ(run(dialogTemplate({}), ""), 7);
  EXPECT_EQ(order, (std::vector<std::string>{"outer begins", "inner begins", "innermost", "inner ends", "outer ends"}));
}

TEST_F(Messages, PostedDuringInitDialogArriveAfterTheDialogIsShownInOrder) {
  std::vector<std::pair<WPARAM, bool>> handled;
  recorder_.handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> BOOL {
    if (msg == WM_INITDIALOG) {
      // The IDs are posted out of numeric order, so the expected list shows that they arrive in
      // the order they were posted, not sorted.
      for (WPARAM id : {431, 403, 435}) PostMessage(hwnd, WM_COMMAND, id, 0);
      // The entry 0 stands for WM_INITDIALOG, during which the dialog is not yet visible.
      handled.emplace_back(0, IsWindowVisible(hwnd));
      return TRUE;
    }
    if (msg == WM_COMMAND) {
      handled.emplace_back(wParam, IsWindowVisible(hwnd));
      if (wParam == 435) EndDialog(hwnd, 0);
    }
    return FALSE;
  };
  EXPECT_EQ(run(dialogTemplate({}), ""), 0);
  EXPECT_EQ(handled, (std::vector<std::pair<WPARAM, bool>>{{0, false}, {431, true}, {403, true}, {435, true}}));
  auto dialogEvents = events("dialog");
  ASSERT_EQ(dialogEvents.size(), 2u);
  // The log must hold exactly one open event followed by one end event that carries the result 0.
  EXPECT_EQ(dialogEvents[0], (Json{{"event", "dialog"}, {"template", "Test"}, {"state", "open"}}));
  EXPECT_EQ(dialogEvents[1], (Json{{"event", "dialog"}, {"template", "Test"}, {"state", "end"}, {"result", 0}}));
}

int gCounted = 0;
// The count is kept in a global because a window procedure receives nothing from the test but the
// message.
LRESULT countingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 1) ++gCounted;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(Messages, PostingToADestroyedWindowDropsTheMessage) {
  WNDCLASS counting{};
  counting.lpfnWndProc = countingProc;
  counting.lpszClassName = "Counter";
  ASSERT_TRUE(RegisterClass(&counting));
  gCounted = 0;
  HWND kept = 0;
  recorder_.handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> BOOL {
    if (msg == WM_INITDIALOG) {
      HWND doomed = CreateWindow("Counter", "x", WS_CHILD, 0, 0, 1, 1, hwnd, 0, 0, nullptr);
      kept = doomed;
      // The post succeeds while the child still exists. Its message is still queued when the child
      // is destroyed on the next line, so gCounted staying 0 shows that the queued message is
      // dropped.
      EXPECT_TRUE(PostMessage(doomed, WM_USER + 1, 0, 0));
      DestroyWindow(doomed);
      EXPECT_FALSE(PostMessage(doomed, WM_COMMAND, 1, 0)) << "a stale handle is refused";
      EXPECT_FALSE(PostMessage(0x7777, WM_COMMAND, 1, 0)) << "a made-up handle is refused";
      // The dialog ends through a posted command, after the refused posts above.
      PostMessage(hwnd, WM_COMMAND, 2, 0);
      return TRUE;
    }
    if (msg == WM_COMMAND && wParam == 2) EndDialog(hwnd, 0);
    return FALSE;
  };
  EXPECT_EQ(run(dialogTemplate({}), ""), 0);
  EXPECT_FALSE(IsWindow(kept));
  EXPECT_EQ(gCounted, 0);
  // Sending to the destroyed handle returns 0 and reaches no procedure.
  EXPECT_EQ(SendMessage(kept, WM_GETTEXTLENGTH, 0, 0), 0);
}

TEST_F(Messages, TimersFireOnTheVirtualClockAndStopWhenKilled) {
  std::vector<uint64_t> ticks;
  recorder_.handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> BOOL {
    if (msg == WM_INITDIALOG) {
      // Timer ID 5 fires every 30 ms of the virtual clock.
      SetTimer(hwnd, 5, 30, nullptr);
      return TRUE;
    }
    if (msg == WM_TIMER) {
      EXPECT_EQ(wParam, 5u);
      ticks.push_back(runtime::nowMs());
      // The timer is killed on the third tick, so the rest of the 200 ms wait gives no more ticks:
      // only 30, 60 and 90.
      if (ticks.size() == 3) KillTimer(hwnd, 5);
    }
    return FALSE;
  };
  run(dialogTemplate({}), "wait 200\n");
  EXPECT_EQ(ticks, (std::vector<uint64_t>{30, 60, 90}));
  EXPECT_EQ(runtime::nowMs(), 200u);
}

TEST_F(Messages, WaitAdvancesTheClockInStepsOfAtMostTenMilliseconds) {
  std::vector<uint32_t> steps;
  // Each step of the clock is reported here. A wait of 25 ms arrives as 10, 10 and 5.
  runtime::setAdvanceHandler([&](uint32_t ms) { steps.push_back(ms); });
  run(dialogTemplate({}), "wait 25\n");
  EXPECT_EQ(steps, (std::vector<uint32_t>{10, 10, 5}));
}

TEST_F(Messages, RegisteredMessagesAreSharedByNameFromC000) {
  UINT help = RegisterWindowMessage("HelpHookMessage");
  // Registered IDs start at 0xC000. The name lookup ignores case, different names get different
  // IDs, and an empty name gives 0.
  EXPECT_GE(help, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("helphookmessage"), help);
  EXPECT_NE(RegisterWindowMessage("Another"), help);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

// The message-filter hook as the program installs it: F1 swallowed, everything else passed on.
std::vector<std::pair<int, UINT>> gHookSaw;
// Holds the hook that was installed before f1Hook; its address is what DefHookProc is given, so
// the call can reach earlierHook.
HOOKPROC gPrevious = nullptr;
LRESULT f1Hook(int code, WPARAM wParam, LPARAM lParam) {
  auto* msg = reinterpret_cast<MSG*>(lParam);
  gHookSaw.emplace_back(code, msg->message);
  // Returning 1 for F1 in dialog-box code stops the key there. Every other message goes on down
  // the chain.
  if (code == MSGF_DIALOGBOX && msg->message == WM_KEYDOWN && msg->wParam == VK_F1) return 1;
  return DefHookProc(code, wParam, lParam, &gPrevious);
}
int gEarlierHookCalls = 0;
LRESULT earlierHook(int, WPARAM, LPARAM) {
  ++gEarlierHookCalls;
  return 0;
}

std::vector<UINT> gKeysSeen;
LRESULT keyRecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN) gKeysSeen.push_back(static_cast<UINT>(wParam));
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(Messages, TheFilterHookSeesF1BeforeTheControlAndSwallowsIt) {
  gHookSaw.clear();
  gKeysSeen.clear();
  gEarlierHookCalls = 0;
  WNDCLASS keyClass{};
  keyClass.lpfnWndProc = keyRecordingProc;
  keyClass.lpszClassName = "KeyRecorder";
  ASSERT_TRUE(RegisterClass(&keyClass));
  // The nullptr assertion requires that no WH_MSGFILTER hook was installed before this one.
  ASSERT_EQ(SetWindowsHook(WH_MSGFILTER, earlierHook), nullptr);
  gPrevious = SetWindowsHook(WH_MSGFILTER, f1Hook);
  EXPECT_EQ(gPrevious, &earlierHook);
  // The KeyRecorder item is the only tab-stop control, so both keys go to it unless the hook takes
  // them first.
  run(dialogTemplate({item(10, "KeyRecorder", "", WS_TABSTOP)}), "key F1\nkey HOME\n");
  EXPECT_EQ(gKeysSeen, std::vector<UINT>{VK_HOME}) << "F1 never reached the control";
  ASSERT_FALSE(gHookSaw.empty());
  EXPECT_EQ(gHookSaw.front(), (std::pair<int, UINT>{MSGF_DIALOGBOX, WM_KEYDOWN}));
  EXPECT_GT(gEarlierHookCalls, 0) << "DefHookProc passes on to the hook installed before";
  EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, f1Hook));
  // The second unhook fails because f1Hook is no longer in the chain.
  EXPECT_FALSE(UnhookWindowsHook(WH_MSGFILTER, f1Hook));
}

}  // namespace
}  // namespace tl::test
