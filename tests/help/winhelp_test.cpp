// WinHelp: what the engine logs and opens for HELP_INDEX and HELP_QUIT, and that its own
// trouble (no file, the "?" path, a broken file) stays its own.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <windows.h>

#include "help/help_document.h"
#include "runtime/event_log.h"
#include "kernel/dos_path.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Stands in for the help window and records "show <topic>" and "close" in the order the engine
// calls them.
class RecordingViewer : public tl::help::HelpViewer {
 public:
  void show(const tl::help::HelpSession& session) override { calls.push_back("show " + session.topic); }
  void close() override { calls.push_back("close"); }
  std::vector<std::string> calls;
};

// Each test gets its own temporary folder holding Prog\tonlark.hlp, mapped as drive C, with help
// state reset, the recording viewer installed and the event log open; the process ID in the folder
// name keeps concurrent test processes apart.
class WinHelpTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tonlark-help-" + std::to_string(::getpid()));
    fs::create_directories(folder_ / "Prog");
    fs::copy_file(fs::path(TONLARK_SOURCE_DIR) / "res" / "tonlark.hlp", folder_ / "Prog" / "tonlark.hlp");
    tl::kernel::setDriveTable({{'C', folder_.string()}});
    tl::help::resetHelp();
    tl::help::setHelpViewer(&viewer_);
    tl::runtime::openEventLog(log_);
  }
  void TearDown() override {
    tl::runtime::closeEventLog();
    tl::help::setHelpViewer(nullptr);
    tl::help::resetHelp();
    tl::kernel::resetDrives();
    fs::remove_all(folder_);
  }

  // Unlike a filter, every logged line is kept, so the tests can count all help events.
  std::vector<Json> events() {
    std::vector<Json> lines;
    std::string line;
    std::istringstream in(log_.str());
    while (std::getline(in, line)) lines.push_back(Json::parse(line));
    return lines;
  }

  fs::path folder_;
  std::ostringstream log_;
  RecordingViewer viewer_;
};

TEST_F(WinHelpTest, IndexOpensTheFileAndQuitClosesIt) {
  const char* path = "C:\\PROG\\TONLARK.HLP";  // the host spells it in lower case
  // The owner handle 7 and the index topic must end up in the session that openHelpSession
  // reports.
  EXPECT_TRUE(WinHelp(7, path, HELP_INDEX, 0));
  const tl::help::HelpSession* session = tl::help::openHelpSession();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->document.has_value()) << session->problem;
  EXPECT_EQ(session->owner, 7);
  EXPECT_EQ(session->topic, "index");
  EXPECT_GT(session->document->index().paragraphs.size(), 1u);

  EXPECT_TRUE(WinHelp(7, path, HELP_QUIT, 0));
  EXPECT_EQ(tl::help::openHelpSession(), nullptr);
  auto logged = events();
  ASSERT_EQ(logged.size(), 2u);
  // The log keeps the path exactly as passed, with the command as its number: HELP_INDEX is 3 and
  // HELP_QUIT is 2.
  EXPECT_EQ(logged[0], Json::parse(R"({"event":"help","file":"C:\\PROG\\TONLARK.HLP","command":3})"));
  EXPECT_EQ(logged[1], Json::parse(R"({"event":"help","file":"C:\\PROG\\TONLARK.HLP","command":2})"));
  EXPECT_EQ(viewer_.calls, (std::vector<std::string>{"show index", "close"}));
}

// HELP_QUIT with no open session still returns TRUE and is logged each time, but the viewer is
// never called.
TEST_F(WinHelpTest, QuitWithNothingOpenIsHarmless) {
  EXPECT_TRUE(WinHelp(7, "C:\\PROG\\TONLARK.HLP", HELP_QUIT, 0));
  EXPECT_TRUE(WinHelp(7, "C:\\PROG\\TONLARK.HLP", HELP_QUIT, 0));
  EXPECT_EQ(tl::help::openHelpSession(), nullptr);
  EXPECT_TRUE(viewer_.calls.empty());
  auto logged = events();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[1], Json::parse(R"({"event":"help","file":"C:\\PROG\\TONLARK.HLP","command":2})"));
}

struct Unusable {
  const char* what;
  const char* path;
  const char* contents;  // written to C:\PROG\BROKEN.HLP first, when not null
  const char* why;       // part of the logged reason
};

// Uses the same folder and drive setup as WinHelpTest, once for each row of the table below.
class WinHelpUnusableFile : public WinHelpTest, public testing::WithParamInterface<Unusable> {};

// The engine keeps its trouble to itself: TRUE for the program, the reason in the log and
// in the session that the help window shows.
TEST_P(WinHelpUnusableFile, IsLoggedAsMissingAndShownInTheHelpWindow) {
  const Unusable& c = GetParam();
  // The file is written before WinHelp runs, so the engine reads these contents rather than a real
  // help file.
  if (c.contents) std::ofstream(folder_ / "Prog" / "BROKEN.HLP") << c.contents;
  EXPECT_TRUE(WinHelp(3, c.path, HELP_INDEX, 0));
  const tl::help::HelpSession* session = tl::help::openHelpSession();
  ASSERT_NE(session, nullptr);
  EXPECT_FALSE(session->document.has_value());
  EXPECT_NE(session->problem.find(c.why), std::string::npos) << session->problem;
  auto logged = events();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["file"], c.path);
  EXPECT_EQ(logged[0]["command"], 3);
  // Every kind of unusable file is logged in the same way, with "missing" set to true.
  EXPECT_EQ(logged[0]["missing"], true);
  EXPECT_TRUE(WinHelp(3, c.path, HELP_QUIT, 0));
  EXPECT_EQ(tl::help::openHelpSession(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WinHelpUnusableFile,
    testing::Values(Unusable{"absent", "C:\\PROG\\NONE.HLP", nullptr, "does not exist"},
                    Unusable{"question mark fallback", "C:\\PROG\\?", nullptr, "does not exist"},
                    Unusable{"unknown drive", "Q:\\TONLARK.HLP", nullptr, "names no file"},
                    Unusable{"a directory", "C:\\PROG", nullptr, "does not exist"},
                    Unusable{"not a help file", "C:\\PROG\\BROKEN.HLP", "MZ\x01\x02 binary", "line 1"},
                    Unusable{"no index", "C:\\PROG\\BROKEN.HLP", "@topic other Other\ntext\n", "no topic \"index\""}),
    [](const testing::TestParamInfo<Unusable>& row) {
      // Test names may hold only letters, digits and underscores, so every other character becomes
      // "_", as in "question_mark_fallback".
      std::string name = row.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// A second HELP_INDEX replaces the failed session with one that holds the parsed document.
TEST_F(WinHelpTest, OpeningAgainReplacesTheSession) {
  EXPECT_TRUE(WinHelp(3, "C:\\PROG\\NONE.HLP", HELP_INDEX, 0));
  EXPECT_TRUE(WinHelp(3, "C:\\PROG\\tonlark.hlp", HELP_INDEX, 0));
  ASSERT_NE(tl::help::openHelpSession(), nullptr);
  EXPECT_TRUE(tl::help::openHelpSession()->document.has_value());
}

// An unknown command and a null file with HELP_INDEX return FALSE and open nothing; HELP_QUIT
// accepts a null file, and all three calls are logged, the null file as JSON null.
TEST_F(WinHelpTest, UnknownCommandsAndNullFilesAreRefused) {
  EXPECT_FALSE(WinHelp(3, "C:\\PROG\\tonlark.hlp", 0x77, 0));
  EXPECT_FALSE(WinHelp(3, nullptr, HELP_INDEX, 0));
  EXPECT_EQ(tl::help::openHelpSession(), nullptr);
  EXPECT_TRUE(WinHelp(3, nullptr, HELP_QUIT, 0));
  auto logged = events();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_TRUE(logged[2]["file"].is_null());
}

}  // namespace
