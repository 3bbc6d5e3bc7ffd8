// Messages: SendMessage, the thread-safe posted queue, timers, registered messages, message-filter hooks.
#include <algorithm>
#include <array>
#include <deque>
#include <mutex>

#include "base/text.h"
#include "runtime/clock.h"
#include "user/display_driver.h"
#include "user_internal.h"

namespace tl::user {
namespace {

// Device threads post here; everything else of USER runs on the program's thread.
struct PostedQueue {
  std::mutex mutex;
  std::deque<MSG> messages;
};

// `pending` limits each timer to one WM_TIMER in the queue at a time. It is cleared when that
// message is dispatched.
struct Timer {
  HWND hwnd = 0;
  UINT id = 0;
  uint64_t intervalMs = 1;
  uint64_t dueMs = 0;
  TIMERPROC proc = nullptr;
  bool pending = false;  // a WM_TIMER for it waits in the queue
};

// Window-less timers get ids counted up from 0x100. A registered name at index i is message number
// 0xC000 + i. `keysDown` is indexed by virtual-key code.
struct MessageState {
  std::vector<Timer> timers;
  UINT nextTimerId = 0x100;
  std::vector<std::string> registeredMessages;
  std::vector<HOOKPROC> msgFilterChain;  // the last one installed is called first
  std::array<bool, 256> keysDown{};
};

PostedQueue& postedQueue() {
  static PostedQueue queue;
  return queue;
}

MessageState& state() {
  static MessageState instance;
  return instance;
}

// The driver is woken after the lock is released, so that a sleeping message loop can take the
// message.
void post(const MSG& msg) {
  {
    std::lock_guard lock(postedQueue().mutex);
    postedQueue().messages.push_back(msg);
  }
  displayDriver().wake();
}

Timer* findTimer(HWND hwnd, UINT id) {
  for (Timer& timer : state().timers)
    if (timer.hwnd == hwnd && timer.id == id) return &timer;
  return nullptr;
}

}  // namespace

// Calls the window's procedure directly. A window with no procedure answers 0.
LRESULT callWindowProc(Window& window, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = window.proc;
  return proc ? proc(window.handle, msg, wParam, lParam) : 0;
}

// Sends nothing unless the control is a child whose parent still exists. The parent receives the
// control id in wParam, and the handle and notification code in lParam.
void notifyParent(HWND control, WORD code) {
  Window* window = findWindow(control);
  if (!window || !(window->style & WS_CHILD) || !findWindow(window->parent)) return;
  SendMessage(window->parent, WM_COMMAND, static_cast<WORD>(window->id), MAKELPARAM(control, code));
}

void resetMessages() {
  {
    std::lock_guard lock(postedQueue().mutex);
    postedQueue().messages.clear();
  }
  state() = MessageState{};
}

void purgeMessagesFor(HWND hwnd) {
  std::lock_guard lock(postedQueue().mutex);
  std::erase_if(postedQueue().messages, [hwnd](const MSG& msg) { return msg.hwnd == hwnd; });
}

void killTimersOf(HWND hwnd) {
  std::erase_if(state().timers, [hwnd](const Timer& timer) { return timer.hwnd == hwnd; });
}

// The next due time advances by one interval. If that is still past, for example an interval of
// 100, due at 1000, and now 1350, which gives 1100, the timer is rescheduled from now, to 1450, so
// missed ticks are not posted in a burst.
void fireDueTimers() {
  uint64_t now = runtime::nowMs();
  for (Timer& timer : state().timers) {
    if (timer.pending || timer.dueMs > now) continue;
    timer.pending = true;
    timer.dueMs += timer.intervalMs;
    if (timer.dueMs <= now) timer.dueMs = now + timer.intervalMs;
    MSG msg{timer.hwnd, WM_TIMER, timer.id, 0, static_cast<DWORD>(now), {}};
    std::lock_guard lock(postedQueue().mutex);
    postedQueue().messages.push_back(msg);
  }
}

// Pending timers are left out, because they cannot fire again until their queued message is
// dispatched.
std::optional<uint64_t> nextTimerDue() {
  std::optional<uint64_t> due;
  for (const Timer& timer : state().timers)
    if (!timer.pending && (!due || timer.dueMs < *due)) due = timer.dueMs;
  return due;
}

bool takePostedMessage(MSG& msg) {
  std::lock_guard lock(postedQueue().mutex);
  if (postedQueue().messages.empty()) return false;
  msg = postedQueue().messages.front();
  postedQueue().messages.pop_front();
  return true;
}

// Only the most recently installed hook is called; earlier hooks are reached when a hook passes
// the message on through DefHookProc. The hook gets a pointer to `msg`, so it can change it. A
// nonzero answer means the hook took the message.
bool callMessageFilter(int code, MSG& msg) {
  auto& chain = state().msgFilterChain;
  if (chain.empty()) return false;
  return chain.back()(code, 0, reinterpret_cast<LPARAM>(&msg)) != 0;
}

// A WM_TIMER whose timer was killed while queued is dropped. Otherwise, clearing `pending` lets
// the timer fire again.
void dispatchMessage(const MSG& msg) {
  if (msg.message == WM_TIMER) {
    Timer* timer = findTimer(msg.hwnd, static_cast<UINT>(msg.wParam));
    if (!timer) return;  // killed while its message waited
    timer->pending = false;
    // A timer with a callback goes to the callback instead of the window procedure, and the
    // callback receives the current tick. Timers without a callback fall through to the window.
    if (timer->proc) {
      TIMERPROC proc = timer->proc;
      proc(msg.hwnd, WM_TIMER, timer->id, static_cast<DWORD>(runtime::nowMs()));
      return;
    }
  }
  Window* window = findWindow(msg.hwnd);
  if (!window) return;  // the window went away after the message was posted
  callWindowProc(*window, msg.message, msg.wParam, msg.lParam);
}

bool keyIsDown(UINT vk) { return vk < 256 && state().keysDown[vk]; }

// Virtual-key codes of 256 and above are ignored. Both the plain and the system key messages
// update the same table.
void trackKeyState(const MSG& msg) {
  if (msg.wParam >= 256) return;
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) state().keysDown[msg.wParam] = true;
  if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) state().keysDown[msg.wParam] = false;
}

}  // namespace tl::user

using namespace tl::user;

// Runs synchronously through the window procedure. An unknown window gives 0.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* window = findWindow(hwnd);
  return window ? callWindowProc(*window, msg, wParam, lParam) : 0;
}

// Only live windows accept posts. The message is stamped with the current tick.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!windowTable().isLive(hwnd)) return FALSE;
  post(MSG{hwnd, msg, wParam, lParam, static_cast<DWORD>(tl::runtime::nowMs()), {}});
  return TRUE;
}

// A null pointer, an integer resource id or an empty name gives 0. The same name, ignoring case,
// always gets the same number. For example, the second distinct name gets 0xC001. At most 0x4000
// names are kept, which fills 0xC000 to 0xFFFF.
UINT RegisterWindowMessage(LPCSTR lpsz) {
  if (!lpsz || IS_INTRESOURCE(lpsz) || !*lpsz) return 0;
  auto& names = state().registeredMessages;
  for (size_t i = 0; i < names.size(); ++i)
    if (tl::base::equalsIgnoreCase(names[i], lpsz)) return static_cast<UINT>(0xC000 + i);
  if (names.size() >= 0x4000) return 0;
  names.emplace_back(lpsz);
  return static_cast<UINT>(0xC000 + names.size() - 1);
}

// A window-less timer needs a callback, and its id is assigned here, ignoring `idTimer`. A timeout
// of 0 becomes 1 ms.
UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, TIMERPROC tmprc) {
  if (hwnd && !findWindow(hwnd)) return 0;
  if (!hwnd && !tmprc) return 0;
  MessageState& s = state();
  if (!hwnd) idTimer = s.nextTimerId++;
  uint64_t interval = std::max<UINT>(uTimeout, 1);
  // Setting an existing window and id pair again replaces that timer, restarting its due time and
  // clearing `pending`.
  Timer* timer = findTimer(hwnd, idTimer);
  if (!timer) {
    s.timers.push_back(Timer{});
    timer = &s.timers.back();
  }
  *timer = Timer{hwnd, idTimer, interval, tl::runtime::nowMs() + interval, tmprc, false};
  // A window timer reports at least 1, so a timer with id 0 still signals success.
  return hwnd ? std::max<UINT>(idTimer, 1) : idTimer;
}

// A WM_TIMER that is already queued for the killed timer is discarded later by dispatchMessage.
BOOL KillTimer(HWND hwnd, UINT idTimer) {
  auto& timers = state().timers;
  auto removed = std::erase_if(timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == idTimer; });
  return removed ? TRUE : FALSE;
}

DWORD GetTickCount(void) { return static_cast<DWORD>(tl::runtime::nowMs()); }

FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE) {
  // Flat addresses need no thunk that loads the data segment: the instance is the procedure.
  return lpProc;
}

void FreeProcInstance(FARPROC) {}

// Only WH_MSGFILTER is kept. The hook that was last before this one is returned, so the new hook
// can pass messages on to it through DefHookProc.
HOOKPROC SetWindowsHook(int idHook, HOOKPROC hkprc) {
  if (idHook != WH_MSGFILTER || !hkprc) return nullptr;
  auto& chain = state().msgFilterChain;
  HOOKPROC previous = chain.empty() ? nullptr : chain.back();
  chain.push_back(hkprc);
  return previous;
}

BOOL UnhookWindowsHook(int idHook, HOOKPROC hkprc) {
  if (idHook != WH_MSGFILTER) return FALSE;
  auto& chain = state().msgFilterChain;
  // The search runs from the back, so the most recent installation of that procedure is the one
  // removed.
  auto it = std::find(chain.rbegin(), chain.rend(), hkprc);
  if (it == chain.rend()) return FALSE;
  // std::next(it).base() turns the reverse iterator into a forward iterator on the same element.
  chain.erase(std::next(it).base());
  return TRUE;
}

// Calls the hook stored at `lphhook`, which is the value SetWindowsHook returned. No hook gives 0.
LRESULT DefHookProc(int code, WPARAM wParam, LPARAM lParam, HOOKPROC FAR* lphhook) {
  if (!lphhook || !*lphhook) return 0;
  return (*lphhook)(code, wParam, lParam);
}
