// The player as one program of a desktop session: the signals that end a session (a logout's
// SIGTERM, Ctrl+C, a closed terminal) close it through its own close sequence in every state, and
// "Open with" (`tonlark --enqueue`) hands files to the player that runs instead of starting another.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include "display/desktop_session.h"
#include "display/eventually.h"
#include "support/scenario.h"

// posix_spawnp takes the environment explicitly; the daemon gets the test's own.
extern char** environ;

namespace tl::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// An event without an "event" field reads as an empty name, so it matches no name given here.
bool isEvent(const Json& e, const char* name) { return e.value("event", "") == name; }
bool isDialog(const Json& e, const char* name, const char* state) {
  return isEvent(e, "dialog") && e.value("template", "") == name && e.value("state", "") == state;
}

// A dbus-daemon of the test's own, on a socket in the test's folder.
class PrivateBus {
 public:
  // The socket lies in the test's folder, so the bus is apart from the desktop's session bus.
  explicit PrivateBus(const fs::path& folder) : socket_(folder / "bus") {
    std::string address = "--address=unix:path=" + socket_.string();
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"), const_cast<char*>("--nofork"),
                    const_cast<char*>("--nopidfile"), address.data(), nullptr};
    // A failed spawn leaves pid_ at -1, which ok(), the wait below and the destructor all treat as
    // no daemon.
    if (posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    // Waits up to 10 s for the daemon to create its socket. The result is not checked here because
    // ok() reports it.
    pollUntil([&] { return pid_ <= 0 || fs::exists(socket_); }, 10s);
  }
  // Terminates the daemon and reaps it, so no zombie outlives the test.
  ~PrivateBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return pid_ > 0 && fs::exists(socket_); }
  std::string address() const { return "unix:path=" + socket_.string(); }

  // Whether a program owns `name` on this bus now.
  bool hasOwner(const char* name) const {
    // Opens a fresh connection for each call, authenticated as a client and registered with the
    // bus. A failure to connect reads as no owner.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus) return false;
    // NameHasOwner answers with one boolean. A failed call, or one that takes longer than 5 s,
    // leaves owned at FALSE.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned;
  }

 private:
  fs::path socket_;
  pid_t pid_ = -1;
};

class SessionTest : public ::testing::Test {
 protected:
  // One virtual display serves the whole suite and is freed after its last test. Each test only
  // skips when it did not start.
  static void SetUpTestSuite() { desktop_ = std::make_unique<VirtualDisplay>(true); }
  static void TearDownTestSuite() { desktop_.reset(); }

  void SetUp() override {
    if (!desktop_->ok()) GTEST_SKIP() << "no virtual X server: " << desktop_->why();
  }

  // The environment of a player on the test's desktop; off the session bus unless `busAddress`.
  std::map<std::string, std::string> playerEnv(const std::string& log, const std::string& busAddress = "") {
    // An empty bus address leaves DBUS_SESSION_BUS_ADDRESS empty and turns TONLARK_MPRIS off, so
    // the player joins no bus. The log, Windows folder, drive C and HOME all lie in the test's
    // folder.
    std::map<std::string, std::string> env = {
        {"DISPLAY", desktop_->name()},
        {"TONLARK_DISPLAY", "sdl"},
        {"TONLARK_AUDIO", "null"},
        {"TONLARK_SCALE", "1"},
        {"TONLARK_LOG", (folder_.root() / log).string()},
        {"TONLARK_WINDIR", folder_.windowsDir().string()},
        {"TONLARK_DRIVES", "C=" + folder_.drive('C').string() + ";Z=/"},
        {"HOME", folder_.root().string()},
        {"DBUS_SESSION_BUS_ADDRESS", busAddress},
        {"TONLARK_MPRIS", busAddress.empty() ? "off" : "on"},
    };
    env["LSAN_OPTIONS"] = displayLeakOptions();
    return env;
  }

  // ASSERT_TRUE here returns only from this helper; the calling test goes on after a failed start.
  void startPlayer(ChildProcess& player, const std::vector<std::string>& arguments, const std::string& log,
                   const std::string& busAddress = "") {
    std::vector<std::string> argv = {folder_.executable().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto env = playerEnv(log, busAddress);
    // The current case's MCI test devices reach the player only through this variable; an empty
    // string adds nothing.
    if (!mciTestDevices_.empty()) env["TONLARK_MCI_TEST"] = mciTestDevices_;
    ASSERT_TRUE(player.start(argv, env, folder_.root() / (log + ".out"), folder_.drive('C')));
  }

  // Returns the first event that match accepts within kPatience. After a timeout it records an
  // EXPECT failure and returns an empty Json, so callers must allow for that.
  Json waitFor(LogWatcher& log, const std::function<bool(const Json&)>& match, const std::string& what) {
    Json found;
    EXPECT_TRUE(eventually(
        [&] {
          // Each poll scans every event logged so far and moves out the first match.
          for (Json& e : log.events())
            if (match(e)) return found = std::move(e), true;
          return false;
        },
        what));
    return found;
  }

  static std::unique_ptr<VirtualDisplay> desktop_;
  Scenario folder_;
  std::string mciTestDevices_;
};

std::unique_ptr<VirtualDisplay> SessionTest::desktop_;

TEST_F(SessionTest, EachSignalThatEndsASessionClosesThePlayerWithItsSettingsSaved) {
  // Each case brings the player to one state and sends one signal. It then expects exit code 0,
  // exactly one Play dialog "end" event, a saved tonlark.ini, and a final exit event with no wave
  // devices, MCI devices or files still held.
  struct Case {
    const char* state;
    int signal;
    std::vector<std::string> arguments;
    std::string mciTestDevices;
    std::function<bool(const Json&)> reached;  // the event that shows the state
  };
  // These are the files the playing and clip cases open. missing.wav is never written, so naming
  // it brings up a message box.
  folder_.writeWave("long.wav", WaveSpec{1000, 30000});
  folder_.writeFile("movie.win", std::string("element"));
  // With no arguments the about box opens as the splash. Only the clip case sets MCI test devices.
  const Case cases[] = {
      {"the splash, a modal dialog", SIGHUP, {}, "",
       [](const Json& e) { return isDialog(e, "ABOUTBOX_DLG", "open"); }},
      {"a message box open", SIGTERM, {"missing.wav"}, "",
       [](const Json& e) { return isDialog(e, "MessageBox", "open"); }},
      {"playing", SIGINT, {"long.wav"}, "", [](const Json& e) { return isEvent(e, "wave-write"); }},
      {"minimised behind a clip", SIGTERM, {"movie.win"}, "win:window+ms=30000",
       [](const Json& e) { return isEvent(e, "mci-command") && e.value("command", "") == "MCI_PLAY"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // Removing the settings first makes the later exists check show that this very case saved
    // them.
    fs::remove(folder_.windowsDir() / "tonlark.ini");
    // mciTestDevices_ is overwritten for every case, so an empty string clears the previous case's
    // devices.
    if (!c.mciTestDevices.empty()) folder_.useMciTestDevices(c.mciTestDevices);
    mciTestDevices_ = c.mciTestDevices;
    const std::string logName = std::string("signal-") + std::to_string(c.signal) + ".jsonl";
    ChildProcess player;
    startPlayer(player, c.arguments, logName);
    LogWatcher log(folder_.root() / logName);
    waitFor(log, c.reached, c.state);
    // The signal is sent only after the state's event is logged, so it lands in that state.
    player.signal(c.signal);
    // Promised within a second; asserted generously for a loaded machine.
    auto code = player.waitForExit(5s);
    // A player still running fails the test outright and skips the remaining cases.
    ASSERT_TRUE(code.has_value()) << "still running after the signal";
    EXPECT_EQ(*code, 0);
    std::vector<Json> events = log.events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Json& e) { return isDialog(e, "Play", "end"); }), 1)
        << "the player closed through its own close sequence";
    EXPECT_TRUE(fs::exists(folder_.windowsDir() / "tonlark.ini")) << "the settings are saved";
    ASSERT_FALSE(events.empty());
    // The last event logged must be the exit report. A held count missing from it reads as -1 and
    // fails the check.
    const Json& exit = events.back();
    EXPECT_TRUE(isEvent(exit, "exit")) << exit.dump();
    for (const char* held : {"wave_devices", "mci_devices", "files"}) EXPECT_EQ(exit.value(held, -1), 0) << held;
  }
}

TEST_F(SessionTest, OpenWithHandsTheFilesToThePlayerThatRuns) {
  // The bus lives in the test's folder, so the name the player takes is visible only to this
  // test's processes.
  PrivateBus bus(folder_.root());
  if (!bus.ok()) GTEST_SKIP() << "dbus-daemon is not installed or does not start";
  // Each file has its own sample rate, so the rate in a wave-open event tells which file opened.
  // d.wav is written before c.wav, so the expected c-then-d order comes from the names, not from
  // the order written.
  folder_.writeWave("a.wav", WaveSpec{1000, 50, 11025});
  folder_.writeWave("b.wav", WaveSpec{1000, 50, 22050});
  folder_.writeWave("songs/d.wav", WaveSpec{1000, 50, 8000});
  folder_.writeWave("songs/c.wav", WaveSpec{1000, 50, 44100});

  // None runs: --enqueue starts the player with its file, and the player takes the name.
  ChildProcess first;
  startPlayer(first, {"--enqueue", "a.wav"}, "first.jsonl", bus.address());
  LogWatcher log(folder_.root() / "first.jsonl");
  waitFor(log, [](const Json& e) { return isEvent(e, "wave-open") && e.value("rate", 0) == 11025; }, "a.wav playing");
  // The name is awaited before the second start; otherwise the second process would find no owner
  // and start a player of its own.
  ASSERT_TRUE(eventually([&] { return bus.hasOwner("org.tonlark.Tonlark"); }, "the player on the bus"));

  // One runs: the second process hands its files over (relative names, a folder) and ends.
  ChildProcess second;
  // The second process's environment names second.jsonl as its log, so that file's absence shows
  // it ran no player.
  startPlayer(second, {"--enqueue", "b.wav", "songs"}, "second.jsonl", bus.address());
  auto code = second.waitForExit(3s);  // promised within a second
  ASSERT_TRUE(code.has_value()) << "the second process did not end";
  EXPECT_EQ(*code, 0);
  EXPECT_FALSE(fs::exists(folder_.root() / "second.jsonl")) << "the second process started no player of its own";

  // 8000 Hz is songs/d.wav, last in the expected order, so once it opens every file of the drop
  // has been logged.
  waitFor(log, [](const Json& e) { return isEvent(e, "wave-open") && e.value("rate", 0) == 8000; }, "the last file");
  std::vector<int> rates;
  for (const Json& event : log.events())
    if (isEvent(event, "wave-open")) rates.push_back(event.value("rate", 0));
  // Expected order: a.wav, then b.wav, then the folder's c.wav and d.wav by name, all in the first
  // player's log.
  EXPECT_EQ(rates, (std::vector<int>{11025, 22050, 44100, 8000})) << "one drop, in order, the folder by name";
  // The first player must still close with code 0 after taking the handed-over files.
  first.signal(SIGTERM);
  auto firstCode = first.waitForExit(5s);
  ASSERT_TRUE(firstCode.has_value());
  EXPECT_EQ(*firstCode, 0);
}

}  // namespace
}  // namespace tl::test
