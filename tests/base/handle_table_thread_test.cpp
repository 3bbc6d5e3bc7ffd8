// A locked handle table used by several threads at once: every live number names one value, and
// the one its adder stored.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "base/handle_table.h"

namespace tl::base {
namespace {

// Who added a value, so a reader can tell whether the value under a number is its adder's own.
struct Owner {
  int thread;
  int round;
};

TEST(HandleTableThreads, ConcurrentAddsFindsAndRemovesKeepNumbersApart) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 5000;
  constexpr int kHeld = 8;  // numbers each thread keeps live at a time
  // Four threads each hold at most 8 numbers, 32 of 200 in all, so add should never refuse.
  HandleTable<Owner, std::mutex> table({1, 200});
  std::atomic<int> mismatches{0};
  std::atomic<int> refusals{0};
  std::atomic<bool> done{false};

  // The prober runs beside the workers. It checks numbers from 0 through 0x10000 in steps of
  // 0x101, including numbers outside the range. It also walks every live value and counts number 0
  // or an unknown thread as a mismatch.
  std::thread prober([&] {
    while (!done.load()) {
      for (uint32_t number = 0; number <= 0x10000; number += 0x101) table.contains(number);
      table.forEach([&](HandleNumber number, Owner& owner) {
        if (number == 0 || owner.thread < 0 || owner.thread >= kThreads) ++mismatches;
      });
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<HandleNumber> held;
      for (int round = 0; round < kRounds; ++round) {
        // Each value is read back at once through visit, which must find this thread and round.
        // After 8 adds, each held number is taken back and must still carry this thread.
        HandleNumber number = table.add(Owner{t, round});
        if (number == 0) {
          ++refusals;
          continue;
        }
        if (!table.visit(number, [&](Owner& owner) {
              if (owner.thread != t || owner.round != round) ++mismatches;
            }))
          ++mismatches;
        held.push_back(number);
        if (held.size() == kHeld) {
          for (HandleNumber mine : held) {
            std::optional<Owner> taken = table.take(mine);
            if (!taken || taken->thread != t) ++mismatches;
          }
          held.clear();
        }
      }
      // Removes anything still held so the table ends empty. 5000 rounds divide evenly by 8, so
      // this normally finds nothing.
      for (HandleNumber mine : held) table.remove(mine);
    });
  }
  for (auto& worker : workers) worker.join();
  // done is set only after the workers are joined, so the prober overlaps the whole run.
  done = true;
  prober.join();

  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(refusals.load(), 0);  // at most 32 of 200 numbers are ever live
  EXPECT_EQ(table.size(), 0u);
}

TEST(HandleTableThreads, ThreadsRacingForTheLastNumbersGetEachOnceAndThenZero) {
  constexpr int kThreads = 4;
  // The four threads add until they get 0. Together they must get each of 1 to 1000 exactly once,
  // and each number's value must be its getter's thread.
  HandleTable<int, std::mutex> table({1, 1000});
  std::vector<std::vector<HandleNumber>> got(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      while (HandleNumber number = table.add(t)) got[t].push_back(number);
    });
  }
  for (auto& worker : workers) worker.join();
  // 1001 entries let a number index the vector directly; entry 0 goes unused.
  std::vector<bool> seen(1001, false);
  size_t total = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (HandleNumber number : got[t]) {
      ASSERT_GE(number, 1);
      ASSERT_LE(number, 1000);
      EXPECT_FALSE(seen[number]) << number << " handed out twice";
      seen[number] = true;
      EXPECT_EQ(*table.find(number), t);
    }
    total += got[t].size();
  }
  EXPECT_EQ(total, 1000u);
}

}  // namespace
}  // namespace tl::base
