// PostMessage from device threads: every message arrives once, in each thread's order, and a
// modal loop waiting for input wakes for them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <windows.h>

#include "runtime/clock.h"
#include "user/display_driver.h"
#include "kernel/resources.h"
#include "user/dialog_manager.h"

namespace tl::test {
namespace {

// Waits for wake() as a real display waits for events.
class WaitingDriver : public user::DisplayDriver {
 public:
  // Blocks until at least one wake() has arrived since the last return, then clears the count.
  // Several wakes therefore collapse into a single Continue.
  user::IdleResult idle(const user::IdleRequest&) override {
    std::unique_lock lock(mutex_);
    woken_.wait(lock, [&] { return wakes_ > 0; });
    wakes_ = 0;
    return user::IdleResult::Continue;
  }
  // Posting threads call this. The count kept under the mutex means a wake that comes before
  // idle() starts waiting is not lost, because the predicate sees wakes_ > 0.
  void wake() override {
    std::lock_guard lock(mutex_);
    ++wakes_;
    woken_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  int wakes_ = 0;
};

constexpr int kThreads = 4;
constexpr int kPerThread = 500;
constexpr UINT kDeviceDone = WM_USER + 7;

// One list per posting thread, indexed by the wParam that each thread sends.
std::vector<std::vector<int>> gReceived;
std::vector<std::thread> gThreads;

BOOL receivingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    for (int t = 0; t < kThreads; ++t)
      gThreads.emplace_back([hwnd, t] {
        for (int i = 0; i < kPerThread; ++i) PostMessage(hwnd, kDeviceDone, static_cast<WPARAM>(t), i);
      });
    return TRUE;
  }
  if (msg == kDeviceDone) {
    gReceived[wParam].push_back(static_cast<int>(lParam));
    size_t total = 0;
    for (const auto& list : gReceived) total += list.size();
    // The dialog ends once 4 × 500 = 2000 messages have arrived. A duplicate would reach the total
    // early, and the check against the expected lists catches that.
    if (total == kThreads * kPerThread) EndDialog(hwnd, 1);
  }
  return FALSE;
}

TEST(PostMessageFromThreads, EveryMessageArrivesOnceInOrderAndWakesTheLoop) {
  user::resetUser();
  runtime::resetClock(false);
  user::setDisplayDriver(std::make_unique<WaitingDriver>());
  gReceived.assign(kThreads, {});
  res::DialogTemplate t;
  t.name = "Device";
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 100, t.cy = 50;
  EXPECT_EQ(user::runDialog(t, 0, receivingProc), 1);
  // The threads must be joined before gThreads is cleared, because destroying a joinable
  // std::thread terminates the program.
  for (auto& thread : gThreads) thread.join();
  gThreads.clear();
  std::vector<int> expected(kPerThread);
  for (int i = 0; i < kPerThread; ++i) expected[i] = i;
  // Each thread's list must be exactly 0 to 499 in order, with nothing lost, repeated or
  // reordered.
  for (const auto& list : gReceived) EXPECT_EQ(list, expected);
  user::resetUser();
  user::setDisplayDriver(nullptr);
}

}  // namespace
}  // namespace tl::test
