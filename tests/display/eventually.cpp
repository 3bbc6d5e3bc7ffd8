/*
 * Polls a condition every 10 ms until a steady-clock deadline. It also wraps the result as a
 * googletest assertion whose failure message names what was awaited and the limit in milliseconds.
 */
#include "display/eventually.h"

#include <thread>

namespace tl::test {

bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  constexpr auto kInterval = std::chrono::milliseconds(10);
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The condition is checked before the deadline, so a zero limit still tries it once, and one
    // last try follows each sleep.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kInterval);
  }
}

::testing::AssertionResult eventually(const std::function<bool()>& condition, const std::string& what,
                                      std::chrono::milliseconds limit) {
  if (pollUntil(condition, limit)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waited " << limit.count() << " ms for " << what << " in vain";
}

}  // namespace tl::test
