// The handle table on its own: which numbers it hands out, which it refuses, and what it does
// when none is left.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "base/handle_table.h"

namespace tl::base {
namespace {

using Table = HandleTable<std::string>;

// Fills every free number of the table; the numbers handed out.
template <typename Value>
std::set<HandleNumber> fill(HandleTable<Value>& table) {
  // Collecting into a set means a number handed out twice would make the result smaller.
  std::set<HandleNumber> numbers;
  while (HandleNumber number = table.add(Value{})) numbers.insert(number);
  return numbers;
}

TEST(HandleTable, NumbersStartAtTheFirstOfTheRangeAndNameTheirValues) {
  // The range is {first, last}. Numbers go out in ascending order from first, and each names the
  // value added with it.
  Table table({0x10, 0xFFFF});
  HandleNumber first = table.add("one");
  HandleNumber second = table.add("two");
  EXPECT_EQ(first, 0x10);
  EXPECT_EQ(second, 0x11);
  ASSERT_NE(table.find(first), nullptr);
  EXPECT_EQ(*table.find(first), "one");
  EXPECT_EQ(*table.find(second), "two");
  EXPECT_EQ(table.size(), 2u);
}

TEST(HandleTable, RefusesNumbersThatNameNothing) {
  // find, contains, visit and remove must all refuse every case. 0x10010 has the live 0x10 as its
  // low word, so the full width is compared, not a truncated WORD.
  Table table({0x10, 0x20});
  HandleNumber live = table.add("live");
  ASSERT_EQ(live, 0x10);
  struct Case {
    uint32_t handle;
    const char* why;
  };
  const Case cases[] = {
      {0, "zero"},
      {0x0F, "below the range"},
      {0x11, "in the range, never handed out"},
      {0x21, "above the range"},
      {0xFFFF, "the largest WORD, outside this range"},
      {0x10010, "wider than a WORD, whose low word is live"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.find(c.handle), nullptr) << c.why;
    EXPECT_FALSE(table.contains(c.handle)) << c.why;
    EXPECT_FALSE(table.visit(c.handle, [](std::string&) {})) << c.why;
    EXPECT_FALSE(table.remove(c.handle)) << c.why;
  }
  EXPECT_TRUE(table.contains(live));
  EXPECT_EQ(table.size(), 1u);
}

TEST(HandleTable, AFreedNumberIsRefusedAndNotHandedOutAgainSoon) {
  Table table({1, 100});
  HandleNumber freed = table.add("freed");
  // take returns the value and frees the number, so a second take of the same number comes back
  // empty.
  std::optional<std::string> taken = table.take(freed);
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, "freed");
  EXPECT_EQ(table.find(freed), nullptr);
  EXPECT_FALSE(table.take(freed));
  // Every other number of the range comes first.
  for (int i = 0; i < 99; ++i) {
    HandleNumber number = table.add("next");
    EXPECT_NE(number, freed);
    table.remove(number);
  }
  EXPECT_EQ(table.add("again"), freed);
}

TEST(HandleTable, TheCycleSkipsLiveNumbers) {
  // 1 stays live while 2 to 5 are each used once. The wrap returns to the start, skips the live 1,
  // and gives 2.
  Table table({1, 5});
  HandleNumber kept = table.add("kept");                           // 1
  for (int i = 0; i < 4; ++i) table.remove(table.add("passing"));  // 2 to 5
  EXPECT_EQ(table.add("after the wrap"), 2);
  EXPECT_EQ(*table.find(kept), "kept");
}

TEST(HandleTable, WhenEveryNumberIsLiveAddingAnswersZeroWithoutMaking) {
  // The range 0xFFF0 to 0xFFFF holds 16 numbers, all handed out by fill.
  Table table({0xFFF0, 0xFFFF});
  EXPECT_TRUE(table.hasRoom());
  std::set<HandleNumber> numbers = fill(table);
  EXPECT_FALSE(table.hasRoom());
  EXPECT_EQ(numbers.size(), 16u);
  EXPECT_EQ(*numbers.begin(), 0xFFF0);
  EXPECT_EQ(*numbers.rbegin(), 0xFFFF);
  bool made = false;
  // With the table full, emplace answers 0 without calling the factory, so no value is built.
  EXPECT_EQ(table.emplace([&](HandleNumber) {
    made = true;
    return std::string("late");
  }),
            0);
  EXPECT_FALSE(made);
  // Removing 0xFFF7 leaves it as the only free number, so the next add must return it.
  table.remove(0xFFF7);
  EXPECT_EQ(table.add("room again"), 0xFFF7);
}

TEST(HandleTable, TheWholeWordRangeHoldsEveryNonZeroNumber) {
  // A default table spans 1 to 0xFFFF: 0xFFFF numbers, never 0, since 0 is the "no room" answer.
  HandleTable<char> table;
  std::set<HandleNumber> numbers = fill(table);
  EXPECT_EQ(numbers.size(), 0xFFFFu);
  EXPECT_EQ(numbers.count(0), 0u);
}

TEST(HandleTable, AFirstNumberOfZeroStillNeverHandsOutZero) {
  // A range starting at 0 still skips 0 and gives only 1, 2 and 3.
  Table table({0, 3});
  EXPECT_EQ(fill(table), (std::set<HandleNumber>{1, 2, 3}));
}

TEST(HandleTable, ANeverReusedNumberStaysRefusedAfterTheRangeIsUsedUp) {
  // With Reuse::Never, each number is handed out once. After 1, 2 and 3 are used and removed, the
  // table has no room even at size 0, until reset starts over at 1.
  Table table({1, 3, Reuse::Never});
  EXPECT_EQ(table.add("a"), 1);
  table.remove(1);
  EXPECT_EQ(table.add("b"), 2);
  table.remove(2);
  EXPECT_EQ(table.add("c"), 3);
  table.remove(3);
  EXPECT_FALSE(table.hasRoom());
  EXPECT_EQ(table.add("d"), 0);
  EXPECT_EQ(table.size(), 0u);
  table.reset();
  EXPECT_EQ(table.add("after the reset"), 1);
}

TEST(HandleTable, ResetForgetsEveryValueAndStartsTheNumberingOver) {
  Table table({0x10, 0x20});
  table.add("a");
  HandleNumber b = table.add("b");
  // takeAll returns every value, compared as a set because the order is not checked, and empties
  // the table. The next add restarts at the range's first number, 0x10.
  std::vector<std::string> values = table.takeAll();
  EXPECT_EQ(std::set<std::string>(values.begin(), values.end()), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.find(b), nullptr);
  EXPECT_EQ(table.add("first again"), 0x10);
}

TEST(HandleTable, ValuesKeepTheirPlaceWhileOthersComeAndGo) {
  HandleTable<std::unique_ptr<int>> table;
  // The factory receives the number its value will get, so the stored int equals that number.
  HandleNumber number = table.emplace([](HandleNumber n) { return std::make_unique<int>(n); });
  std::unique_ptr<int>* slot = table.find(number);
  ASSERT_NE(slot, nullptr);
  for (int i = 0; i < 1000; ++i) table.add(std::make_unique<int>(i));
  // Find returns the same slot address after 1000 more adds, so values do not move as the table
  // grows.
  EXPECT_EQ(table.find(number), slot);
  EXPECT_EQ(**slot, number);
  int visited = 0;
  table.forEach([&](HandleNumber, std::unique_ptr<int>& value) { visited += value != nullptr; });
  EXPECT_EQ(visited, 1001);
}

}  // namespace
}  // namespace tl::base
