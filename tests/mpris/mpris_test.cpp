// The real player on a private session bus: media commands sent over D-Bus drive the player
// dialog as its buttons do, and the MPRIS properties follow what the dialog's dumps show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>

#include "ffmpeg/media_files.h"
#include "player/player_script.h"
#include "support/builders/midi.h"
#include "support/builders/module.h"
#include "support/builders/wave.h"
#include "support/scenario.h"
#include "video/clip_files.h"

extern char** environ;

namespace tl::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBusName = "org.mpris.MediaPlayer2.tonlark";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// A dbus-daemon of the test's own, listening on a socket in a fresh folder.
class PrivateBus {
 public:
  explicit PrivateBus(const fs::path& folder) : socket_(folder / "bus") {
    std::string config = "--session", address = "--address=unix:path=" + socket_.string();
    char* argv[] = {const_cast<char*>("dbus-daemon"), config.data(),  const_cast<char*>("--nofork"),
                    const_cast<char*>("--nopidfile"), address.data(), nullptr};
    if (posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    for (int i = 0; pid_ > 0 && i < 1000 && !fs::exists(socket_); ++i) std::this_thread::sleep_for(5ms);
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return pid_ > 0 && fs::exists(socket_); }
  std::string address() const { return "unix:path=" + socket_.string(); }

 private:
  fs::path socket_;
  pid_t pid_ = -1;
};

// The test's side of the bus: calls, property reads and the PlaybackStatus signals seen.
class BusClient {
 public:
  explicit BusClient(const std::string& address) {
    g_main_context_push_thread_default(context_);
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    connection_ = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
    if (connection_) {
      g_dbus_connection_signal_subscribe(connection_, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                         "/org/mpris/MediaPlayer2", kPlayerInterface, G_DBUS_SIGNAL_FLAGS_NONE,
                                         &BusClient::propertiesChanged, this, nullptr);
      g_dbus_connection_signal_subscribe(connection_, nullptr, kPlayerInterface, "Seeked", "/org/mpris/MediaPlayer2",
                                         nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &BusClient::seeked, this, nullptr);
    }
  }
  ~BusClient() {
    if (connection_) g_object_unref(connection_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  bool ok() const { return connection_ != nullptr; }

  bool waitForName(std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      GVariant* reply = callOn("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                               g_variant_new("(s)", kBusName));
      gboolean owned = FALSE;
      if (reply) g_variant_get(reply, "(b)", &owned), g_variant_unref(reply);
      if (owned) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // A method of the Player interface; returns once the player has done it. `error` takes the
  // message of an error reply.
  bool call(const char* method, std::string* error = nullptr, GVariant* args = nullptr) {
    GError* failure = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(connection_, kBusName, "/org/mpris/MediaPlayer2", kPlayerInterface, method, args,
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &failure);
    if (failure && error) *error = failure->message;
    if (failure) g_error_free(failure);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  }

  // A property as GLib prints it, e.g. 'Playing' or {'xesam:title': <'A.WAV'>}.
  GVariant* property(const char* interface, const char* name) {
    GVariant* reply = callOn(kBusName, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", interface, name));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }
  // Each property GetAll gives for `interface`, with its type.
  std::map<std::string, std::string> propertyTypes(const char* interface) {
    std::map<std::string, std::string> types;
    GVariant* reply = callOn(kBusName, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "GetAll",
                             g_variant_new("(s)", interface));
    if (!reply) return types;
    GVariantIter* entries = nullptr;
    g_variant_get(reply, "(a{sv})", &entries);
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(entries, "{&sv}", &name, &value)) {
      types[name] = g_variant_get_type_string(value);
      g_variant_unref(value);
    }
    g_variant_iter_free(entries);
    g_variant_unref(reply);
    return types;
  }
  std::string stringProperty(const char* interface, const char* name) {
    GVariant* value = property(interface, name);
    std::string text =
        value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "?";
    if (value) g_variant_unref(value);
    return text;
  }
  std::string status() { return stringProperty(kPlayerInterface, "PlaybackStatus"); }
  // One entry of Metadata as text ("" when missing); mpris:length as its number.
  std::string metadata(const char* key) {
    GVariant* map = property(kPlayerInterface, "Metadata");
    if (!map) return "?";
    std::string text;
    if (GVariant* entry = g_variant_lookup_value(map, key, nullptr)) {
      if (g_variant_is_of_type(entry, G_VARIANT_TYPE_INT64)) {
        text = std::to_string(g_variant_get_int64(entry));
      } else if (g_variant_is_of_type(entry, G_VARIANT_TYPE_STRING) ||
                 g_variant_is_of_type(entry, G_VARIANT_TYPE_OBJECT_PATH)) {
        text = g_variant_get_string(entry, nullptr);
      }
      g_variant_unref(entry);
    }
    g_variant_unref(map);
    return text;
  }

  bool booleanProperty(const char* name) {
    GVariant* value = property(kPlayerInterface, name);
    const bool on = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    if (value) g_variant_unref(value);
    return on;
  }
  // Delivers the signals that arrived; the positions of the Seeked signals, in order.
  std::vector<int64_t> seekedSignals() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
    return seeked_;
  }

  // Delivers the signals that arrived; the PlaybackStatus values they carried, in order.
  std::vector<std::string> statusSignals() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
    return statusSignals_;
  }

 private:
  GVariant* callOn(const char* bus, const char* path, const char* interface, const char* method, GVariant* args) {
    return g_dbus_connection_call_sync(connection_, bus, path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                       30000, nullptr, nullptr);
  }
  static void propertiesChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer self) {
    GVariant* changed = g_variant_get_child_value(parameters, 1);
    const gchar* status = nullptr;
    if (g_variant_lookup(changed, "PlaybackStatus", "&s", &status))
      static_cast<BusClient*>(self)->statusSignals_.push_back(status);
    g_variant_unref(changed);
  }

  static void seeked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     gpointer self) {
    gint64 position = 0;
    g_variant_get(parameters, "(x)", &position);
    static_cast<BusClient*>(self)->seeked_.push_back(position);
  }

  GMainContext* context_ = g_main_context_new();
  GDBusConnection* connection_ = nullptr;
  std::vector<std::string> statusSignals_;
  std::vector<int64_t> seeked_;
};

// The dumps of a run's event log as it grows.
std::optional<Json> waitForDump(const fs::path& log, size_t index, std::chrono::milliseconds limit = 20s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    std::ifstream in(log);
    size_t seen = 0;
    for (std::string line; std::getline(in, line);) {
      Json event = Json::parse(line, nullptr, false);
      if (event.is_discarded() || event.value("event", "") != "dump") continue;
      if (seen++ == index) return event;
    }
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

// The name the status line shows: what follows its last backslash.
std::string statusFileName(const Json& dump) {
  std::string path = controlText(dump, IDC_STATUS);
  return path.substr(path.find_last_of('\\') + 1);
}

// playerctl, the client of many desktops' media keys, run against the test's bus: what it prints.
std::string playerctl(const std::string& address, const std::string& arguments) {
  std::string command = "DBUS_SESSION_BUS_ADDRESS='" + address + "' playerctl -p tonlark " + arguments + " 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

bool installed(const char* program) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"})
    if (fs::exists(fs::path(dir) / program)) return true;
  return false;
}

class Mpris : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    bus_ = std::make_unique<PrivateBus>(scenario_.root());
    ASSERT_TRUE(bus_->ok()) << "dbus-daemon did not start";
  }
  Scenario scenario_;
  std::unique_ptr<PrivateBus> bus_;
};

TEST_F(Mpris, MediaCommandsDriveThePlayerAsItsButtonsDo) {
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) scenario_.writeWave(name, WaveSpec{1000, 5000});
  scenario_.setEnv("DBUS_SESSION_BUS_ADDRESS", bus_->address());
  scenario_.setEnv("TONLARK_MPRIS", "on");
  // Each `bus` performs one request of the test; the dump after it shows what it did.
  const std::string script = kSkipSplash + "click " + std::to_string(IDC_ALL) +
                             "\ndump\n"
                             "bus\ndump\n"           // Play
                             "bus\ndump\n"           // Pause
                             "bus\ndump\n"           // Play
                             "bus\nwait 20\ndump\n"  // Next
                             "bus\nwait 20\ndump\n"  // Stop
                             "bus 3000\n";           // no request comes: the bus stays up while the last state is read
  auto run = std::async(std::launch::async, [this, &script] { return scenario_.run(script); });
  BusClient client(bus_->address());
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(client.waitForName(20s)) << "the player never appeared on the bus";
  EXPECT_EQ(client.stringProperty("org.mpris.MediaPlayer2", "Identity"), "Tonlark");
  EXPECT_EQ(client.stringProperty("org.mpris.MediaPlayer2", "DesktopEntry"), "org.tonlark.Tonlark");
  using Types = std::map<std::string, std::string>;
  const Types rootTypes = {{"CanQuit", "b"},
                           {"CanRaise", "b"},
                           {"HasTrackList", "b"},
                           {"Identity", "s"},
                           {"DesktopEntry", "s"},
                           {"SupportedUriSchemes", "as"},
                           {"SupportedMimeTypes", "as"}};
  const Types playerTypes = {{"PlaybackStatus", "s"}, {"Rate", "d"},      {"MinimumRate", "d"},   {"MaximumRate", "d"},
                             {"Metadata", "a{sv}"},   {"CanGoNext", "b"}, {"CanGoPrevious", "b"}, {"CanPlay", "b"},
                             {"CanPause", "b"},       {"CanSeek", "b"},   {"CanControl", "b"},    {"LoopStatus", "s"},
                             {"Shuffle", "b"},        {"Volume", "d"},    {"Position", "x"}};
  EXPECT_EQ(client.propertyTypes("org.mpris.MediaPlayer2"), rootTypes);
  EXPECT_EQ(client.propertyTypes(kPlayerInterface), playerTypes);

  const fs::path log = scenario_.root() / "events.jsonl";
  const std::string folderUri = "file://" + scenario_.drive('C').string() + "/";
  struct Step {
    const char* method;  // none: the state before any request
    const char* status;
    const char* playing;  // the file the dialog plays, lower case
  };
  const Step steps[] = {
      {nullptr, "Stopped", nullptr}, {"Play", "Playing", "a.wav"}, {"Pause", "Paused", "a.wav"},
      {"Play", "Playing", "a.wav"},  {"Next", "Playing", "b.wav"}, {"Stop", "Stopped", nullptr},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(step.method ? step.method : "before any request");
    if (step.method) {
      ASSERT_TRUE(client.call(step.method));
    }
    std::optional<Json> dump = waitForDump(log, i);
    ASSERT_TRUE(dump) << "no dump after the request";
    EXPECT_EQ(client.status(), step.status);
    EXPECT_EQ(controlEnabled(*dump, IDC_STOP), step.playing != nullptr);
    EXPECT_EQ(controlEnabled(*dump, IDC_CONTINUE), std::string(step.status) == "Paused");
    if (!step.playing) {
      EXPECT_EQ(controlText(*dump, IDC_STATUS), "Idle");
      EXPECT_EQ(client.metadata("xesam:url"), "");
      continue;
    }
    std::string shown = statusFileName(*dump);
    std::string lower = shown;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower, step.playing);
    EXPECT_EQ(client.metadata("xesam:title"), shown);
    EXPECT_EQ(client.metadata("xesam:url"), folderUri + step.playing);
    EXPECT_EQ(client.metadata("mpris:length"), "5000000");
  }
  EXPECT_EQ(client.statusSignals(), (std::vector<std::string>{"Playing", "Paused", "Playing", "Stopped"}));

  RunResult result = run.get();
  EXPECT_EQ(result.exitCode, 0) << result.describe();
  EXPECT_EQ(result.standardError, "");
  // Stop is the dialog's Clear: the queue is emptied, so c.wav never plays.
  std::vector<std::string> methods;
  for (const Json& event : result.all("mpris")) methods.push_back(event.value("method", ""));
  EXPECT_EQ(methods, (std::vector<std::string>{"Play", "Pause", "Play", "Next", "Stop"}));
  EXPECT_EQ(result.all("mpris")[3].value("id", 0), IDC_STOP) << "Next is the dialog's Stop";
  EXPECT_EQ(result.all("mpris")[4].value("id", 0), IDC_CLEAR) << "Stop is the dialog's Clear";
  EXPECT_EQ(controlItems(*result.last("dump"), IDC_QUEUE), std::vector<std::string>{});
  std::optional<Json> ignored = result.last("ignored");
  ASSERT_TRUE(ignored);
  EXPECT_EQ(ignored->value("why", ""), "no request") << "the last `bus` found no request and went on";
}

// A track's length is what the open device tells: the waveform device the blocks it was given, an
// MCI device its status length (so an m4a, which libsndfile cannot read, has one too, and a module).
TEST_F(Mpris, ATracksLengthComesFromTheOpenDevice) {
  const MediaKind vorbis{"vorbis in ogg", "tone.ogg", "-ar 44100 -c:a libvorbis -q:a 4"};
  struct Case {
    const char* file;
    const MediaKind* kind;  // none: a Creative Voice file (through the waveform device) or a module
    int64_t lengthMs;
  };
  testdata::ModuleSong song = testdata::sawtoothTune();
  song.rows = 16;
  const Case cases[] = {{"tone.m4a", &mediaKinds().front(), 2000},
                        {"tone.ogg", &vorbis, 2000},
                        {"tone.voc", nullptr, 2000},
                        {"tune.mod", nullptr, 16 * testdata::kModuleRowMs}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Scenario scenario;
    if (std::string(c.file).ends_with(".mod")) {
      scenario.writeFile(c.file, testdata::modFile(song));
    } else if (std::string(c.file).ends_with(".mid")) {
      scenario.writeFile(c.file, testdata::tempoChangeSong().smf());
    } else if (!c.kind) {
      scenario.writeVoc(c.file, uint32_t(c.lengthMs));
    } else if (!makeMediaFile(*c.kind, scenario.drive('C') / c.file, double(c.lengthMs) / 1000)) {
      ADD_FAILURE() << "ffmpeg could not make the file";
      continue;
    }
    scenario.setEnv("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    scenario.setEnv("TONLARK_MPRIS", "on");
    const std::string script = kSkipSplash + "drop " + quoted((scenario.drive('C') / c.file).string()) +
                               "\nwait 100\nbus 20000\nbus 20000\ndump\n";
    auto run = std::async(std::launch::async, [&scenario, &script] { return scenario.run(script); });
    BusClient client(bus_->address());
    // Answered once the player has paused and published what it plays.
    if (!client.ok() || !client.waitForName(20s) || !client.call("Pause")) {
      ADD_FAILURE() << "the player did not answer on the bus: " << run.get().describe();
      continue;
    }
    EXPECT_EQ(client.status(), "Paused");
    const std::string length = client.metadata("mpris:length");
    EXPECT_NEAR(std::strtod(length.c_str(), nullptr), double(c.lengthMs * 1000), 50000.0) << "length " << length;
    client.call("Stop");  // ends the run's last wait; the run may end before it is answered
    RunResult result = run.get();
    EXPECT_EQ(result.exitCode, 0) << result.describe();
    EXPECT_EQ(result.all("mpris").size(), 2u) << result.describe();
  }
}

// What the desktop shows of the playing file comes from its own tags (WAVE INFO, a MIDI track
// name), else its name; a cover picture beside it is copied once into the cache and named by URL.
TEST_F(Mpris, MetadataCarriesTheFilesTagsAndCover) {
  if (!installed("playerctl")) GTEST_SKIP() << "playerctl is not installed";
  using testdata::Bytes;
  const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  const Bytes silence = testdata::pcm16(std::vector<int16_t>(22050 * 2));
  const Bytes info = testdata::form("INFO",
                                    [&] {
                                      Bytes items;
                                      for (auto [id, value] : {std::pair{"INAM", "Morning Tone"}, {"IART", "Caf\xe9 Band"},
                                                               {"IPRD", "Test Album"}, {"IGNR", "Ambient"},
                                                               {"ITRK", "3/12"}})
                                        testdata::append(items, testdata::chunk(id, text(std::string(value) + '\0')));
                                      return items;
                                    }(),
                                    {}, "LIST");
  testdata::SmfWriter midi;
  const std::string name = "Sequence \xe2\x99\xab";
  Bytes nameEvent{0xFF, 0x03, uint8_t(name.size())};
  testdata::append(nameEvent, text(name));
  midi.addTrack({{0, {0xC0, 0}}, {0, nameEvent}, {0, {0x90, 60, 100}}, {384, {0x80, 60, 0}}});
  const std::string png = "\x89PNG\r\n\x1a\n-not-really-a-picture-";
  struct Case {
    const char* file;
    Bytes bytes;
    const char* cover;  // a picture beside the file, or none
    std::map<std::string, std::string> expected;  // playerctl's metadata lines; "" for a key left out
  };
  const Case cases[] = {
      {"tagged.wav", testdata::riffWave({testdata::fmtChunk(1, 22050, 16), testdata::chunk("data", silence), info}),
       "Cover.PNG",
       {{"xesam:title", "Morning Tone"}, {"xesam:artist", "Caf\xef\xbf\xbd Band"}, {"xesam:album", "Test Album"},
        {"xesam:genre", "Ambient"}, {"xesam:trackNumber", "3"}}},
      {"named.mid", midi.smf(), nullptr, {{"xesam:title", name}, {"xesam:artist", ""}, {"mpris:artUrl", ""}}},
      {"plain.wav", testdata::riffWave({testdata::fmtChunk(1, 22050, 16), testdata::chunk("data", silence)}),
       "folder.jpg", {{"xesam:title", "plain.wav"}, {"xesam:album", ""}, {"xesam:trackNumber", ""}}},
  };
  const fs::path cache = scenario_.root() / "cache";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Scenario scenario;
    const fs::path file = scenario.writeFile(fs::path(c.file).stem() / c.file, c.bytes);
    if (c.cover) scenario.writeFile(fs::path(c.file).stem() / c.cover, png);
    scenario.setEnv("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    scenario.setEnv("TONLARK_MPRIS", "on");
    scenario.setEnv("XDG_CACHE_HOME", cache.string());
    const std::string script = kSkipSplash + "drop " + quoted(file.string()) + "\nwait 100\nbus 20000\nbus 20000\n";
    auto run = std::async(std::launch::async, [&scenario, &script] { return scenario.run(script); });
    BusClient client(bus_->address());
    if (!client.ok() || !client.waitForName(20s) || !client.call("Pause")) {
      ADD_FAILURE() << "the player did not answer on the bus: " << run.get().describe();
      continue;
    }
    // playerctl refuses a key the metadata leaves out; the bus shows it missing.
    for (const auto& [key, value] : c.expected)
      EXPECT_EQ(value.empty() ? client.metadata(key.c_str()) : playerctl(bus_->address(), "metadata " + key), value)
          << key;
    const std::string art = playerctl(bus_->address(), "metadata mpris:artUrl");
    if (c.cover) {
      // A copy of the picture in the cache, named by its bytes and kind.
      ASSERT_TRUE(art.starts_with("file://" + cache.string() + "/tonlark/art/")) << art;
      EXPECT_EQ(fs::path(art).extension(), fs::path(c.cover).extension().string() == ".PNG" ? ".png" : ".jpg");
      std::ifstream copy(art.substr(7), std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), png);
    }
    client.call("Stop");
    RunResult result = run.get();
    EXPECT_EQ(result.exitCode, 0) << result.describe();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(cache / "tonlark" / "art"), {}), 2);
}

// The tags the decoders read reach the desktop: Vorbis comments through libsndfile, MP4 atoms
// through FFmpeg, a module's title through libopenmpt; an embedded cover picture (a FLAC's
// PICTURE block, an m4a's covr atom, an MP3's APIC frame) is cached and named by URL, ahead of
// one beside the file.
TEST_F(Mpris, MetadataCarriesTheDecodersTagsAndEmbeddedCover) {
  if (!installed("playerctl") || !installed("ffmpeg")) GTEST_SKIP() << "playerctl or ffmpeg is not installed";
  const fs::path cover = scenario_.root() / "embedded.png";
  const std::string drawCover =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:s=8x8 -frames:v 1 '" + cover.string() + "'";
  ASSERT_EQ(std::system(drawCover.c_str()), 0);
  std::ifstream coverFile(cover, std::ios::binary);
  const std::string coverBytes(std::istreambuf_iterator<char>(coverFile), {});
  const std::string withCover = "-i '" + cover.string() + "' -map 0:a -map 1:v -c:v copy -disposition:v attached_pic ";
  const std::string tags =
      "-metadata 'title=Morgenr\xc3\xb6te' -metadata 'artist=The Testers' -metadata 'album=Decoded' "
      "-metadata 'album_artist=Various' -metadata 'track=4/9' -metadata 'genre=Chamber' ";
  const std::string vorbis = tags + "-ar 44100 -c:a libvorbis -q:a 4";
  const std::string flac = withCover + tags + "-ar 44100 -c:a flac";
  const std::string aac = withCover + tags + "-ar 44100 -c:a aac -b:a 128k";
  const std::string mp3 = withCover + tags + "-ar 44100 -c:a libmp3lame -b:a 128k";
  testdata::ModuleSong song = testdata::sawtoothTune();
  song.rows = 16;
  testdata::Bytes module = testdata::modFile(song);
  const std::string moduleTitle = "Tracked Title";
  std::fill_n(module.begin(), 20, uint8_t(0));
  std::copy(moduleTitle.begin(), moduleTitle.end(), module.begin());
  struct Case {
    const char* file;
    std::string encoding;  // ffmpeg's output options; empty: the module
    int64_t lengthMs;
    bool embedsCover;  // else the picture beside it is shown
  };
  const Case cases[] = {
      {"tone.ogg", vorbis, 2000, false},
      {"tone.flac", flac, 2000, true},
      {"tone.m4a", aac, 2000, true},
      {"tone.mp3", mp3, 2000, true},
      {"tune.mod", "", 16 * testdata::kModuleRowMs, false},
  };
  const fs::path cache = scenario_.root() / "cache";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Scenario scenario;
    const fs::path file = scenario.drive('C') / c.file;
    if (c.encoding.empty()) {
      scenario.writeFile(c.file, module);
    } else if (!makeMediaFile(MediaKind{c.file, c.file, c.encoding.c_str()}, file, double(c.lengthMs) / 1000)) {
      ADD_FAILURE() << "ffmpeg could not make the file";
      continue;
    }
    // A picture beside the file too: the embedded one is shown first.
    scenario.writeFile("folder.png", std::string("\x89PNG\r\n\x1a\nbeside"));
    scenario.setEnv("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    scenario.setEnv("TONLARK_MPRIS", "on");
    scenario.setEnv("XDG_CACHE_HOME", cache.string());
    const std::string script = kSkipSplash + "drop " + quoted(file.string()) + "\nwait 100\nbus 20000\nbus 20000\n";
    auto run = std::async(std::launch::async, [&scenario, &script] { return scenario.run(script); });
    BusClient client(bus_->address());
    if (!client.ok() || !client.waitForName(20s) || !client.call("Pause")) {
      ADD_FAILURE() << "the player did not answer on the bus: " << run.get().describe();
      continue;
    }
    const auto metadata = [this](const char* key) {
      return playerctl(bus_->address(), std::string("metadata ") + key);
    };
    if (c.encoding.empty()) {
      EXPECT_EQ(metadata("xesam:title"), moduleTitle);
      EXPECT_EQ(client.metadata("xesam:artist"), "");
      EXPECT_EQ(client.metadata("xesam:trackNumber"), "");
    } else {
      EXPECT_EQ(metadata("xesam:title"), "Morgenr\xc3\xb6te");
      EXPECT_EQ(metadata("xesam:artist"), "The Testers");
      EXPECT_EQ(metadata("xesam:album"), "Decoded");
      EXPECT_EQ(metadata("xesam:genre"), "Chamber");
      EXPECT_EQ(metadata("xesam:trackNumber"), "4");
      EXPECT_EQ(metadata("xesam:albumArtist"), "Various");
    }
    const std::string length = client.metadata("mpris:length");
    EXPECT_NEAR(std::strtod(length.c_str(), nullptr), double(c.lengthMs * 1000), 50000.0) << "length " << length;
    const std::string art = metadata("mpris:artUrl");
    ASSERT_TRUE(art.starts_with("file://" + cache.string() + "/tonlark/art/")) << art;
    std::ifstream copy(art.substr(7), std::ios::binary);
    const std::string shown(std::istreambuf_iterator<char>(copy), {});
    if (c.embedsCover) {
      EXPECT_EQ(shown, coverBytes) << "the embedded picture, not the one beside the file";
      EXPECT_EQ(fs::path(art).extension(), ".png");
    } else {
      EXPECT_EQ(shown, "\x89PNG\r\n\x1a\nbeside");
    }
    client.call("Stop");
    RunResult result = run.get();
    EXPECT_EQ(result.exitCode, 0) << result.describe();
  }
  // One copy of each picture, however many files show it.
  EXPECT_EQ(std::distance(fs::directory_iterator(cache / "tonlark" / "art"), {}), 2);
}

// Without a bus, or without asking for it, a scripted run logs exactly what it logs alone.
TEST_F(Mpris, ScriptedRunsIgnoreTheBusUnlessAsked) {
  scenario_.writeWave("a.wav", WaveSpec{1000, 300});
  const std::string script = kSkipSplash + "drop " + quoted((scenario_.drive('C') / "a.wav").string()) +
                             "\nwait 100\ndump\nwait 400\ndump\nbus\n";
  RunResult alone = scenario_.run(script);
  ASSERT_EQ(alone.exitCode, 0) << alone.describe();
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
  };
  const Case cases[] = {
      {"a session bus, not asked for", {{"DBUS_SESSION_BUS_ADDRESS", bus_->address()}}},
      {"asked for, no bus there",
       {{"TONLARK_MPRIS", "on"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}}},
      {"asked for, no address", {{"TONLARK_MPRIS", "on"}}},
      {"a bus, turned off", {{"TONLARK_MPRIS", "off"}, {"DBUS_SESSION_BUS_ADDRESS", bus_->address()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    [&] {
      Scenario scenario;
      scenario.writeWave("a.wav", WaveSpec{1000, 300});
      for (const auto& [name, value] : c.env) scenario.setEnv(name, value);
      RunResult result = scenario.run(kSkipSplash + "drop " + quoted((scenario.drive('C') / "a.wav").string()) +
                                      "\nwait 100\ndump\nwait 400\ndump\nbus\n");
      EXPECT_EQ(result.exitCode, 0) << result.describe();
      EXPECT_EQ(result.standardError, "");
      ASSERT_EQ(result.events.size(), alone.events.size()) << result.describe();
      for (size_t i = 0; i < result.events.size(); ++i) {
        EXPECT_EQ(result.events[i], alone.events[i]);
      }
      EXPECT_EQ(result.last("ignored")->value("why", ""), "no bus");
    }();
  }
}

// playerctl drives the player through every state; what it reads back is what the dialog shows.
// Then the two requests a remote client must not turn into a message box: Play with nothing
// queued, and anything while a modal box is open.
TEST_F(Mpris, PlayerctlDrivesEveryStateAndReadsWhatTheDialogShows) {
  if (!installed("playerctl")) GTEST_SKIP() << "playerctl is not installed";
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) scenario_.writeWave(name, WaveSpec{1000, 5000});
  scenario_.setEnv("DBUS_SESSION_BUS_ADDRESS", bus_->address());
  scenario_.setEnv("TONLARK_MPRIS", "on");
  scenario_.setEnv("G_DEBUG", "fatal-criticals");
  struct Step {
    const char* command;  // playerctl's arguments; none: the state before any request
    const char* status;
    const char* title;  // the playing file, lower case; none when stopped
    int loop, random;   // the boxes as the dump shows them
    const char *loopStatus, *shuffle;
  };
  const Step steps[] = {
      {nullptr, "Stopped", nullptr, 0, 0, "None", "Off"},
      {"play-pause", "Playing", "a.wav", 0, 0, "None", "Off"},
      {"play-pause", "Paused", "a.wav", 0, 0, "None", "Off"},
      {"play-pause", "Playing", "a.wav", 0, 0, "None", "Off"},
      {"next", "Playing", "b.wav", 0, 0, "None", "Off"},
      {"loop Playlist", "Playing", "b.wav", 1, 0, "Playlist", "Off"},
      {"shuffle On", "Playing", "b.wav", 1, 1, "Playlist", "On"},
      {"loop None", "Playing", "b.wav", 0, 1, "None", "On"},
      {"stop", "Stopped", nullptr, 0, 1, "None", "On"},
  };
  std::string script = kSkipSplash + "click " + std::to_string(IDC_ALL) + "\ndump\n";
  for (size_t i = 1; i < std::size(steps); ++i) script += "bus\nwait 20\ndump\n";
  // Play after Clear, then a request while the About box is open, then the state after it.
  script += "bus\nwait 20\ndump\nsysmenu " + std::to_string(IDM_ABOUT) + "\nbus\nkey ENTER\ndump\nbus 3000\n";
  auto run = std::async(std::launch::async, [this, &script] { return scenario_.run(script); });
  BusClient client(bus_->address());
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(client.waitForName(20s)) << "the player never appeared on the bus";
  const fs::path log = scenario_.root() / "events.jsonl";
  const std::string address = bus_->address();
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(step.command ? step.command : "before any request");
    if (step.command) {
      EXPECT_EQ(playerctl(address, step.command), "");
    }
    std::optional<Json> dump = waitForDump(log, i);
    ASSERT_TRUE(dump) << "no dump after the request";
    EXPECT_EQ(playerctl(address, "status"), step.status);
    EXPECT_EQ(controlChecked(*dump, IDC_LOOP), step.loop);
    EXPECT_EQ(controlChecked(*dump, IDC_RANDOM), step.random);
    EXPECT_EQ(playerctl(address, "loop"), step.loopStatus);
    EXPECT_EQ(playerctl(address, "shuffle"), step.shuffle);
    if (!step.title) {
      // playerctl reads no metadata of a player that cannot play; the bus answers it in every state.
      EXPECT_EQ(client.metadata("mpris:trackid"), "/org/mpris/MediaPlayer2/TrackList/NoTrack");
      continue;
    }
    std::string shown = statusFileName(*dump);
    std::string lower = shown;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower, step.title);
    EXPECT_EQ(playerctl(address, "metadata xesam:title"), shown);
    EXPECT_EQ(playerctl(address, "metadata mpris:length"), "5000000");
  }
  // Play with the queue emptied does nothing, and says so to the log; the caller is answered.
  EXPECT_TRUE(client.call("Play"));
  std::optional<Json> afterPlay = waitForDump(log, std::size(steps));
  ASSERT_TRUE(afterPlay);
  EXPECT_EQ(client.status(), "Stopped");
  // With the About box open the request is refused with why, and nothing is pressed.
  std::string error;
  EXPECT_FALSE(client.call("PlayPause", &error));
  EXPECT_NE(error.find("tonlark.Error.Busy"), std::string::npos) << error;
  EXPECT_NE(error.find("close \"About"), std::string::npos) << error;
  ASSERT_TRUE(waitForDump(log, std::size(steps) + 1));

  RunResult result = run.get();
  EXPECT_EQ(result.exitCode, 0) << result.describe();
  EXPECT_EQ(result.standardError, "");
  EXPECT_TRUE(result.all("msgbox").empty()) << "a remote request opened a message box";
  std::vector<std::string> methods, whys;
  for (const Json& event : result.all("mpris")) {
    methods.push_back(event.value("method", ""));
    whys.push_back(event.value("why", ""));
  }
  const std::vector<std::string> expectedMethods = {"PlayPause", "PlayPause",  "PlayPause", "Next", "LoopStatus",
                                                    "Shuffle",   "LoopStatus", "Stop",      "Play", "PlayPause"};
  EXPECT_EQ(methods, expectedMethods);
  ASSERT_EQ(whys.size(), expectedMethods.size());
  EXPECT_EQ(whys[8], "nothing to do");
  EXPECT_NE(whys[9].find("close \"About"), std::string::npos) << whys[9];
}

// Volume is a gain on the output: the capture plays the file at its level, then at the gain set,
// and the player reports the volume set.
TEST_F(Mpris, VolumeScalesTheOutput) {
  if (!installed("playerctl")) GTEST_SKIP() << "playerctl is not installed";
  scenario_.writeWave("a.wav", WaveSpec{1000, 1000});
  scenario_.captureAudio(true);
  scenario_.setEnv("DBUS_SESSION_BUS_ADDRESS", bus_->address());
  scenario_.setEnv("TONLARK_MPRIS", "on");
  const std::string script = kSkipSplash + "drop " + quoted((scenario_.drive('C') / "a.wav").string()) +
                             "\nwait 300\nbus 20000\nwait 300\ndump\nbus 3000\nwait 600\n";
  auto run = std::async(std::launch::async, [this, &script] { return scenario_.run(script); });
  BusClient client(bus_->address());
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(client.waitForName(20s)) << "the player never appeared on the bus";
  EXPECT_DOUBLE_EQ(std::strtod(playerctl(bus_->address(), "volume").c_str(), nullptr), 1.0);
  EXPECT_EQ(playerctl(bus_->address(), "volume 0.5"), "");
  ASSERT_TRUE(waitForDump(scenario_.root() / "events.jsonl", 0));
  EXPECT_DOUBLE_EQ(std::strtod(playerctl(bus_->address(), "volume").c_str(), nullptr), 0.5);
  RunResult result = run.get();
  EXPECT_EQ(result.exitCode, 0) << result.describe();
  ASSERT_EQ(result.all("mpris").size(), 1u) << result.describe();
  EXPECT_EQ(result.all("mpris")[0].value("percent", -1), 50);
  std::optional<Capture> capture = scenario_.capture();
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->levelsPlayed(), (std::vector<int>{1000, 500}));
}

// playerctl moves the play of a WAVE (the waveform device's block), an Ogg, an m4a and a module:
// the position reads where it was sent, Seeked tells each move, and the file still ends with its
// usual notification, after which the queue goes on.
TEST_F(Mpris, PlayerctlSeeksEveryKindOfFileAndTheQueueGoesOnAtItsEnd) {
  if (!installed("playerctl")) GTEST_SKIP() << "playerctl is not installed";
  const MediaKind vorbis{"vorbis in ogg", "tone.ogg", "-ar 44100 -c:a libvorbis -q:a 4"};
  constexpr int64_t kLengthMs = 8000;
  testdata::ModuleSong song = testdata::sawtoothTune();
  song.rows = 64;  // 7.68 s, a pattern's most
  struct Case {
    const char* file;
    const MediaKind* kind;  // none: a WAVE file, a module or a MIDI file
    const char* endEvent;   // the notification of the file's end
  };
  const Case cases[] = {{"tone.wav", nullptr, "wave-done"},
                        {"tone.ogg", &vorbis, "mci-notify"},
                        {"tone.m4a", &mediaKinds().front(), "mci-notify"},
                        {"tune.mod", nullptr, "mci-notify"},
                        {"tempo.mid", nullptr, "mci-notify"}};  // 8 s, its tempo halved after 2 s
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Scenario scenario;
    const fs::path file = scenario.drive('C') / c.file;
    if (std::string(c.file).ends_with(".mod")) {
      scenario.writeFile(c.file, testdata::modFile(song));
    } else if (std::string(c.file).ends_with(".mid")) {
      scenario.writeFile(c.file, testdata::tempoChangeSong().smf());
    } else if (!c.kind) {
      scenario.writeWave(c.file, WaveSpec{1000, uint32_t(kLengthMs)});
    } else if (!makeMediaFile(*c.kind, file, double(kLengthMs) / 1000)) {
      ADD_FAILURE() << "ffmpeg could not make the file";
      continue;
    }
    scenario.writeWave("next.wav", WaveSpec{1000, 2000});
    scenario.setEnv("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    scenario.setEnv("TONLARK_MPRIS", "on");
    // The first file also takes the requests MPRIS asks to be ignored or bounded.
    const bool edges = &c == &cases[0];
    // The clock stands while a `bus` waits: the position read between requests is the one sent.
    // From 6 s the file plays its last 2 s and ends.
    std::string script = kSkipSplash + "drop " + quoted(file.string()) + " " +
                         quoted((scenario.drive('C') / "next.wav").string()) + "\nwait 300\n";
    for (int request = 0; request < (edges ? 5 : 2); ++request) script += "bus 20000\n";
    script += "wait 2100\ndump\nwait 600\n";
    auto run = std::async(std::launch::async, [&scenario, &script] { return scenario.run(script); });
    BusClient client(bus_->address());
    if (!client.ok() || !client.waitForName(20s)) {
      ADD_FAILURE() << "the player did not answer on the bus: " << run.get().describe();
      continue;
    }
    for (int i = 0; i < 2000 && !client.booleanProperty("CanSeek"); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(client.booleanProperty("CanSeek"));
    const auto position = [this] { return std::strtod(playerctl(bus_->address(), "position").c_str(), nullptr); };
    EXPECT_EQ(playerctl(bus_->address(), "position 5"), "");
    EXPECT_NEAR(position(), 5.0, 0.05);
    if (edges) {
      // A position for another track, or past this one's end, is ignored, as MPRIS asks.
      EXPECT_TRUE(client.call("SetPosition", nullptr, g_variant_new("(ox)", "/org/tonlark/track/999", int64_t(1000000))));
      EXPECT_EQ(playerctl(bus_->address(), "position 99"), "");
      EXPECT_NEAR(position(), 5.0, 0.05);
      // A move back past the start goes to the start.
      EXPECT_EQ(playerctl(bus_->address(), "position 9-"), "");
      EXPECT_NEAR(position(), 0.0, 0.05);
      EXPECT_EQ(playerctl(bus_->address(), "position 6"), "");
    } else {
      EXPECT_EQ(playerctl(bus_->address(), "position 1+"), "");
    }
    RunResult result = run.get();
    EXPECT_EQ(result.exitCode, 0) << result.describe();
    std::vector<double> seeked;
    for (int64_t us : client.seekedSignals()) seeked.push_back(std::round(double(us) / 1e5) / 10);  // in s, to 0.1
    std::vector<std::string> methods, whys;
    for (const Json& event : result.all("mpris")) {
      methods.push_back(event.value("method", ""));
      whys.push_back(event.value("why", ""));
    }
    if (edges) {
      EXPECT_EQ(seeked, (std::vector<double>{5, 0, 6}));
      EXPECT_EQ(methods, (std::vector<std::string>{"SetPosition", "SetPosition", "SetPosition", "Seek", "SetPosition"}));
      EXPECT_EQ(whys, (std::vector<std::string>{"", "another track", "outside the track", "", ""}));
    } else {
      EXPECT_EQ(seeked, (std::vector<double>{5, 6}));
      EXPECT_EQ(methods, (std::vector<std::string>{"SetPosition", "Seek"}));
      EXPECT_EQ(whys, (std::vector<std::string>{"", ""}));
    }
    // 6 s + 2.1 s is past the end of the file: it has ended as it would have, and the next plays.
    std::optional<Json> dump = result.last("dump");
    ASSERT_TRUE(dump);
    std::string shown = statusFileName(*dump);
    for (char& letter : shown) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    EXPECT_EQ(shown, "next.wav");
    bool ended = false;
    for (const Json& event : result.all(c.endEvent)) ended = ended || c.endEvent[0] == 'w' || event.value("flags", 0) == 1;
    EXPECT_TRUE(ended) << result.describe();
  }
}

// playerctl moves a clip with pictures as it moves a sound file: the clip is red with a low tone
// for 2 s and blue with a high one after; moved at 0.5 s to 3 s, the pictures shown from then on
// are those from 3 s, the sound is the high tone's last second, and the clip ends with its
// notice, after which the queue goes on. A clip without sound moves its pictures the same way.
TEST_F(Mpris, PlayerctlSeeksAClipsSoundAndPicturesTogether) {
  if (!installed("playerctl") || !installed("ffmpeg")) GTEST_SKIP() << "playerctl or ffmpeg is not installed";
  struct Case {
    const char* file;
    bool withSound;
    const char* encoding;
  } cases[] = {
      {"clip.mp4", true, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac"},
      {"silent.ogv", false, "-c:v libtheora -q:v 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Scenario scenario;
    scenario.captureAudio(true);
    const fs::path clip = scenario.drive('C') / c.file;
    if (!makeChangingClip(clip, 4.0, 2.0, c.withSound, c.encoding)) {
      ADD_FAILURE() << "ffmpeg could not make the clip";
      continue;
    }
    scenario.writeWave("next.wav", WaveSpec{1000, 2000});
    scenario.setEnv("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    scenario.setEnv("TONLARK_MPRIS", "on");
    // The second request (the volume) holds the clock while the position is read. Theora codes
    // an unchanged picture as none: its last picture is held for the time between the last two.
    const std::string script = kSkipSplash + "drop " + quoted(clip.string()) + " " +
                               quoted((scenario.drive('C') / "next.wav").string()) +
                               "\nwait 500\nbus 20000\nbus 20000\nwait 1600\ndump\n";
    auto run = std::async(std::launch::async, [&scenario, &script] { return scenario.run(script); });
    BusClient client(bus_->address());
    if (!client.ok() || !client.waitForName(20s)) {
      ADD_FAILURE() << "the player did not answer on the bus: " << run.get().describe();
      continue;
    }
    for (int i = 0; i < 2000 && !client.booleanProperty("CanSeek"); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(client.booleanProperty("CanSeek"));
    EXPECT_EQ(playerctl(bus_->address(), "position 3"), "");
    EXPECT_NEAR(std::strtod(playerctl(bus_->address(), "position").c_str(), nullptr), 3.0, 0.05);
    EXPECT_EQ(playerctl(bus_->address(), "volume 1"), "");
    RunResult result = run.get();
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    EXPECT_EQ(client.seekedSignals(), (std::vector<int64_t>{3'000'000}));
    ASSERT_FALSE(result.all("mpris").empty());
    EXPECT_EQ(result.all("mpris")[0].value("ms", -1), 3000);

    // The pictures shown after the move: the first the one at 3 s, none from before it, and none
    // passed over as late (the worker went to the place rather than the window racing to it).
    std::vector<int64_t> shown;
    int64_t dropped = 0;
    bool moved = false;
    for (const Json& event : result.events) {
      moved = moved || event.value("event", "") == "mpris";
      if (!moved || event.value("event", "") != "video-frame") continue;
      shown.push_back(event.value("pts_ms", int64_t(-1)));
      dropped += event.value("dropped", int64_t(0));
    }
    EXPECT_EQ(dropped, 0);
    ASSERT_FALSE(shown.empty()) << result.describe();
    EXPECT_NEAR(double(shown.front()), 3000, 40);
    EXPECT_GE(*std::min_element(shown.begin(), shown.end()), 2960);
    EXPECT_GE(shown.back(), 3920) << "shown to the end";

    // It ended as it would have, and the next entry plays.
    std::optional<Json> dump = result.last("dump");
    ASSERT_TRUE(dump);
    std::string playing = statusFileName(*dump);
    for (char& letter : playing) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    EXPECT_EQ(playing, "next.wav");
    ASSERT_FALSE(result.all("mci-notify").empty());
    EXPECT_EQ(result.all("mci-notify").front().value("flags", 0), 1) << "SUCCESSFUL";
    if (!c.withSound) continue;

    // The sound in 10 ms pieces: the low tone until the move, then the high one for the clip's
    // last second (unmoved, each tone would sound for 2 s).
    std::optional<Capture> capture = scenario.capture();
    ASSERT_TRUE(capture);
    constexpr size_t kPiece = 441;
    std::vector<std::pair<int, int>> tones;  // (tone, ms) in order, quiet left out
    for (size_t at = 0; at + kPiece <= capture->left.size(); at += kPiece) {
      const double hz = toneHz(capture->left.data() + at, kPiece);
      if (hz == 0) continue;
      const int tone = hz < (kToneBeforeHz + kToneAfterHz) / 2 ? kToneBeforeHz : kToneAfterHz;
      if (tones.empty() || tones.back().first != tone) tones.emplace_back(tone, 0);
      tones.back().second += 10;
    }
    ASSERT_EQ(tones.size(), 2u) << "the tones in turn";
    EXPECT_EQ(tones[0].first, kToneBeforeHz);
    EXPECT_NEAR(tones[0].second, 500, 60);
    EXPECT_EQ(tones[1].first, kToneAfterHz);
    EXPECT_NEAR(tones[1].second, 1000, 60);
  }
}

// Where the open device cannot move its play (the test device here), CanSeek says so and a seek
// does nothing.
TEST_F(Mpris, NothingSeeksWhereTheDeviceCannot) {
  scenario_.useMciTestDevices("xyz:ms=3000");
  scenario_.writeFile("a.xyz", std::string("x"));
  scenario_.setEnv("DBUS_SESSION_BUS_ADDRESS", bus_->address());
  scenario_.setEnv("TONLARK_MPRIS", "on");
  const std::string script =
      kSkipSplash + "drop " + quoted((scenario_.drive('C') / "a.xyz").string()) + "\nwait 100\nbus 20000\ndump\n";
  auto run = std::async(std::launch::async, [this, &script] { return scenario_.run(script); });
  BusClient client(bus_->address());
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(client.waitForName(20s)) << "the player never appeared on the bus";
  for (int i = 0; i < 2000 && client.status() != "Playing"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(client.status(), "Playing");
  EXPECT_FALSE(client.booleanProperty("CanSeek"));
  EXPECT_TRUE(client.call("Seek", nullptr, g_variant_new("(x)", int64_t(1000000))));
  RunResult result = run.get();
  EXPECT_EQ(result.exitCode, 0) << result.describe();
  EXPECT_TRUE(client.seekedSignals().empty());
  ASSERT_EQ(result.all("mpris").size(), 1u) << result.describe();
  EXPECT_EQ(result.all("mpris")[0].value("why", ""), "nothing to do");
}

// A file name that is not UTF-8 goes out over the bus with U+FFFD in place of the bad byte, and
// GLib takes it without a critical (fatal here); the event log keeps the name's own bytes.
TEST_F(Mpris, ANameThatIsNotUtf8GoesOutValid) {
  const std::string name = "caf\xE9.wav";
  scenario_.writeWave(name, WaveSpec{1000, 2000});
  scenario_.setEnv("DBUS_SESSION_BUS_ADDRESS", bus_->address());
  scenario_.setEnv("TONLARK_MPRIS", "on");
  scenario_.setEnv("G_DEBUG", "fatal-criticals");
  const std::string script = kSkipSplash + "drop " + quoted((scenario_.drive('C') / name).string()) +
                             "\nwait 100\nbus 20000\ndump\nbus 3000\n";
  auto run = std::async(std::launch::async, [this, &script] { return scenario_.run(script); });
  BusClient client(bus_->address());
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(client.waitForName(20s)) << "the player never appeared on the bus";
  ASSERT_TRUE(client.call("Pause"));
  ASSERT_TRUE(waitForDump(scenario_.root() / "events.jsonl", 0));
  for (int read = 0; read < 3; ++read) {
    std::string title = client.metadata("xesam:title");
    EXPECT_TRUE(title == "caf\uFFFD.wav" || title == "CAF\uFFFD.WAV") << title;
  }
  EXPECT_NE(client.metadata("xesam:url").find("caf%E9.wav"), std::string::npos) << client.metadata("xesam:url");
  RunResult result = run.get();
  EXPECT_EQ(result.exitCode, 0) << result.describe();
  EXPECT_EQ(result.standardError, "");
  std::optional<Json> dump = result.last("dump");
  ASSERT_TRUE(dump);
  const Json* status = control(*dump, IDC_STATUS);
  ASSERT_TRUE(status);
  EXPECT_NE(status->value("text_raw", "").find("\\xE9"), std::string::npos) << status->dump();
}

}  // namespace
}  // namespace tl::test
