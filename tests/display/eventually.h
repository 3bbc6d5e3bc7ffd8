// Waiting in a display test for what the program does in its own time: a condition polled
// until it holds or a stated time has passed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace tl::test {

// How long a test waits for the program unless it states otherwise: long enough for a loaded
// machine to start the player; a passing test waits only as long as it must.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(30);

// Polls `condition` until it holds (true) or `limit` has passed (false).
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kPatience);

// As pollUntil, for EXPECT_TRUE and ASSERT_TRUE: the failure says what was waited for and how long.
::testing::AssertionResult eventually(const std::function<bool()>& condition, const std::string& what,
                                      std::chrono::milliseconds limit = kPatience);

}  // namespace tl::test
