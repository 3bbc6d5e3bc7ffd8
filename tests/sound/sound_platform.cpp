/*
 * Gives each sound test its own empty temporary folder and a SoundSession working in it. Results
 * are read back from the session's in-memory event log, where every line is one JSON object with
 * an "event" name. Message boxes and beeps are the "msgbox" and "beep" events turned into plain
 * values. Teardown ends the session before it deletes the folder.
 */
#include "sound/sound_platform.h"

#include <unistd.h>

#include <cctype>
#include <fstream>

namespace soundtest {

std::string testName(const std::string& text) {
  std::string out;
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c))) out += c;
  return out;
}

void SoundTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id keeps test runs in parallel processes apart, and testName drops every character
  // that is not a letter or digit: suite MciPlay with test PauseResumeAndStop becomes
  // "tonlark-sound-<pid>-MciPlayPauseResumeAndStop".
  dir_ = fs::temp_directory_path() / ("tonlark-sound-" + std::to_string(::getpid()) + "-" +
                                      testName(info->test_suite_name()) + testName(info->name()));
  // Empties a folder left by an earlier run under the same name.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  session_ = std::make_unique<SoundSession>(dir_);
  ASSERT_NE(window(), 0);
}

void SoundTest::TearDown() {
  // The session is destroyed first, because its destructor stops audio, starts a fresh task and
  // closes the log while the folder still exists.
  session_.reset();
  std::error_code ignored;
  // Uses the error_code overload, so a folder that cannot be removed does not throw during
  // teardown.
  fs::remove_all(dir_, ignored);
}

std::string SoundTest::writeFile(const std::string& name, const Bytes& bytes) {
  std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return dosPath(dir_ / name);
}

std::vector<Json> SoundTest::events(const std::string& name) const {
  std::vector<Json> found;
  std::istringstream lines(session_->logText());
  for (std::string line; std::getline(lines, line);) {
    // Json::parse throws on a line that is not valid JSON, so one malformed log line fails the
    // whole query.
    Json event = Json::parse(line);
    if (event["event"] == name) found.push_back(event);
  }
  return found;
}

Json SoundTest::lastEvent(const std::string& name) const {
  std::vector<Json> found = events(name);
  EXPECT_FALSE(found.empty()) << "no " << name << " event";
  // After the check above has recorded a failure, this returns an empty object so callers can
  // still index the result.
  return found.empty() ? Json::object() : found.back();
}

std::vector<MessageBoxEvent> SoundTest::messages() const {
  std::vector<MessageBoxEvent> out;
  for (const Json& e : events("msgbox"))
    out.push_back({e["text"].get<std::string>(), e["caption"].get<std::string>(), e["style"].get<int>()});
  return out;
}

std::vector<int> SoundTest::beeps() const {
  std::vector<int> out;
  for (const Json& e : events("beep")) out.push_back(e["type"].get<int>());
  return out;
}

void SoundTest::expectNothingHeld() const {
  tl::runtime::TaskResources held = tl::runtime::currentTaskResources();
  EXPECT_EQ(held.globalBlocks, 0);
  EXPECT_EQ(held.localBlocks, 0);
  EXPECT_EQ(held.files, 0);
  EXPECT_EQ(held.waveDevices, 0);
  EXPECT_EQ(held.mciDevices, 0);
}

}  // namespace soundtest
