// Keeps a copy of each audio capture a test makes, so that two runs of the suite can be compared
// file by file (scripts/compare-captures.sh). Off unless TONLARK_TEST_KEEP_CAPTURES names a
// folder; each copy is named after the running test, "Suite.Test.N.wav", N counting from 1 the
// captures that test kept.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace testdata {

inline void keepCapture(const std::filesystem::path& capture) {
  const char* folder = std::getenv("TONLARK_TEST_KEEP_CAPTURES");
  if (folder == nullptr || *folder == '\0' || !std::filesystem::exists(capture)) return;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside-a-test";
  std::replace(name.begin(), name.end(), '/', '-');  // parameterised names: Suite/Param.Case/0
  static std::map<std::string, int> keptPerTest;
  const int number = ++keptPerTest[name];
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(capture, std::filesystem::path(folder) / (name + "." + std::to_string(number) + ".wav"),
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace testdata
