/*
 * Plays a list of scripted commands one per step. Each call to step() either spends part of a
 * pending wait by advancing the virtual clock, or takes the next command and hands it to run().
 * run() acts on the current input window through the user layer. When the layer refuses a command,
 * run() logs it as an ignored event with the reason. A Wait command only arms the countdown, so
 * the steps after it use up the wait before any later command runs; End, or running out of
 * commands, ends the run.
 */
#include "automation/script_runner.h"

#include <algorithm>

#include <windows.h>

#include "host/bus/desktop_bus.h"
#include "runtime/clock.h"
#include "runtime/task_resources.h"
#include "shell/drop.h"
#include "user/inspect.h"
#include "user/input.h"

namespace tl::automation {
namespace {

void logIgnored(const Command& command, user::InputRefusal refusal) {
  runtime::LogRecord event{{"event", "ignored"}, {"command", command.name}};
  // Only these kinds get a field naming their target; every other kind is logged with just its
  // name and the reason.
  switch (command.kind) {
    case CommandKind::Click:
    case CommandKind::Select:
    case CommandKind::DblClick:
    case CommandKind::Focus:
      event.set("id", command.number);
      break;
    case CommandKind::Key:
      event.set("key", command.text);
      break;
    case CommandKind::Activate:
      event.set("title", command.text);
      break;
    case CommandKind::SysMenu:
      event.set("item", command.number);
      break;
    default:
      break;
  }
  event.set("why", user::refusalText(refusal));
  runtime::logEvent(event);
}

// The entry a select or dblclick names: its index, or the index of the entry with exactly that text.
std::optional<int> entryOf(HWND window, const Command& command) {
  // An explicit index wins without looking at the list; otherwise the text must match an item
  // exactly, case included, so items {"a","b"} with text "b" give 1.
  if (command.index) return *command.index;
  HWND list = GetDlgItem(window, static_cast<int>(command.number));
  user::ControlView view = user::inspectControl(list);
  auto it = std::find(view.items.begin(), view.items.end(), command.text);
  if (it == view.items.end()) return std::nullopt;
  return static_cast<int>(it - view.items.begin());
}

user::InputRefusal clickEntry(HWND window, const Command& command, bool doubleClick) {
  HWND list = GetDlgItem(window, static_cast<int>(command.number));
  if (!list) return user::InputRefusal::NoControl;
  // A missing control and a control that is not a list box both count as NoControl, so select and
  // dblclick never click other kinds of control.
  if (user::inspectControl(list).kind != user::ControlKind::ListBox) return user::InputRefusal::NoControl;
  std::optional<int> index = entryOf(window, command);
  if (!index) {
    // A refusal of the list itself (disabled, hidden) comes first; else the entry is missing.
    user::InputRefusal refusal = user::clickListItem(window, static_cast<int>(command.number), -1, doubleClick);
    // When the probe passes there is still no entry to click, so NoItem is reported instead of
    // None.
    return refusal == user::InputRefusal::None ? user::InputRefusal::NoItem : refusal;
  }
  return user::clickListItem(window, static_cast<int>(command.number), *index, doubleClick);
}

// The first visible top-level window with exactly this title, or 0.
HWND windowTitled(const std::string& title) {
  for (HWND hwnd : user::topLevelWindows()) {
    std::optional<user::WindowView> view = user::inspectWindow(hwnd);
    // A hidden window with a matching title is skipped, as is any window that inspectWindow cannot
    // describe.
    if (view && view->visible && view->title == title) return hwnd;
  }
  return 0;
}

}  // namespace

user::IdleResult ScriptRunner::step() {
  if (waitLeftMs_ > 0) {
    // Each step spends at most kClockStepMs of the wait, so a long wait spans several steps; with
    // a slice of 10 ms, a wait of 25 ms advances 10, 10 and then 5.
    auto stepMs = static_cast<uint32_t>(std::min<uint64_t>(waitLeftMs_, kClockStepMs));
    waitLeftMs_ -= stepMs;
    // The audio renders its share and posts what finished; the loop then fires due timers and
    // handles what was posted before the next step.
    runtime::advanceVirtualClock(stepMs);
    // virtualClockAtRest is called once, on the step that brings the wait to zero.
    if (waitLeftMs_ == 0) runtime::virtualClockAtRest();
    return user::IdleResult::Continue;
  }
  if (next_ >= commands_.size()) return user::IdleResult::EndRun;
  // next_ moves on before run(), so a command is never run twice.
  const Command& command = commands_[next_++];
  if (command.kind == CommandKind::End) {
    // Moving next_ to the end makes every later step end the run at once.
    next_ = commands_.size();
    return user::IdleResult::EndRun;
  }
  run(command);
  return user::IdleResult::Continue;
}

void ScriptRunner::run(const Command& command) {
  // window may be null; commands that need it reach the NoWindow check at the end.
  HWND window = user::inputWindow();
  user::InputRefusal refusal = user::InputRefusal::None;
  int id = static_cast<int>(command.number);
  switch (command.kind) {
    case CommandKind::Wait:
      // A Wait of 0 leaves nothing to spend, so the next step runs the next command.
      waitLeftMs_ = static_cast<uint64_t>(command.number);
      return;
    case CommandKind::Mark:
      runtime::logEvent(runtime::LogRecord{{"event", "mark"}, {"text", command.text}});
      return;
    case CommandKind::Resources: {
      runtime::LogRecord event{{"event", "resources"}};
      runtime::addTaskResources(event, runtime::currentTaskResources());
      runtime::logEvent(event);
      return;
    }
    case CommandKind::Bus:
      // command.number is how long to wait for a request, in milliseconds; each outcome returns
      // without reaching the refusal logging below.
      switch (host::bus::performNextRequest(std::chrono::milliseconds(command.number))) {
        case host::bus::BusWait::Performed:
          return;
        case host::bus::BusWait::NoBus:
          runtime::logEvent(runtime::LogRecord{{"event", "ignored"}, {"command", "bus"}, {"why", "no bus"}});
          return;
        case host::bus::BusWait::NoRequest:
          runtime::logEvent(runtime::LogRecord{{"event", "ignored"}, {"command", "bus"}, {"why", "no request"}});
          return;
      }
      return;
    case CommandKind::Dump:
      // Without a window, Dump breaks out and is logged as ignored with NoWindow.
      if (!window) break;
      runtime::logEvent(dumpWindow(window));
      return;
    case CommandKind::Click:
      refusal = user::clickControl(window, id);
      break;
    case CommandKind::Select:
      refusal = clickEntry(window, command, false);
      break;
    case CommandKind::DblClick:
      refusal = clickEntry(window, command, true);
      break;
    case CommandKind::Focus:
      refusal = user::focusControl(window, id);
      break;
    case CommandKind::Type:
      refusal = user::typeText(window, command.text);
      break;
    case CommandKind::Key:
      refusal = user::pressKey(window, command.key);
      break;
    case CommandKind::SysMenu:
      refusal = user::chooseSystemCommand(window, static_cast<UINT>(command.number));
      break;
    case CommandKind::Drop:
      // A drop that a present window rejects is logged with its own reason; with no window the
      // refusal stays None here and the NoWindow check below logs it.
      if (window && !shell::deliverDrop(window, command.paths)) refusal = user::InputRefusal::NoCommand;
      if (refusal == user::InputRefusal::NoCommand) {
        runtime::logEvent(runtime::LogRecord{{"event", "ignored"}, {"command", "drop"}, {"why", "drops not accepted"}});
        return;
      }
      break;
    case CommandKind::Minimize:
      refusal = user::minimizeWindow(window);
      break;
    case CommandKind::Restore:
      refusal = user::restoreWindow(window);
      break;
    case CommandKind::Resize:
      refusal = user::resizeWindow(window, command.width, command.height);
      break;
    case CommandKind::Activate:
      // The title is searched among all top-level windows, and success returns before the NoWindow
      // check, so Activate works even when there is no input window.
      refusal = user::focusWindow(windowTitled(command.text));
      if (refusal == user::InputRefusal::None) return;
      break;
    case CommandKind::End:
      return;
  }
  // NoWindow replaces whatever the user layer answered, so any command reaching here without an
  // input window is logged with that reason.
  if (!window) refusal = user::InputRefusal::NoWindow;
  if (refusal != user::InputRefusal::None) logIgnored(command, refusal);
}

}  // namespace tl::automation
