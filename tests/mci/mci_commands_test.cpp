// mciSendCommand as the player uses it: opening by extension, device IDs, modes, the
// notification sequences of play, pause, resume and stop, and the error texts.
#include <cstdlib>

#include "mmsystem/mci.h"
#include "runtime/clock.h"
#include "runtime/task_resources.h"
#include "mci_fixture.h"
#include "support/full_completion_queue.h"

namespace tl::test {
namespace {

constexpr HWND kPlayer = 0x2A;
constexpr int kSuccessful = MCI_NOTIFY_SUCCESSFUL, kSuperseded = MCI_NOTIFY_SUPERSEDED, kAborted = MCI_NOTIFY_ABORTED;

class MciCommands : public MciFixture {
 protected:
  MCIERROR send(MCIDEVICEID id, UINT command, DWORD flags) {
    MCI_PLAY_PARMS parms{};
    // MAKELONG puts the handle in the low word, with zero above it.
    parms.dwCallback = MAKELONG(kPlayer, 0);
    return mciSendCommand(id, command, flags, DWORD_PTR(&parms));
  }
  MCIERROR statusItem(MCIDEVICEID id, DWORD item, DWORD& value) {
    MCI_STATUS_PARMS parms{};
    parms.dwItem = item;
    // The sentinel shows whether the device wrote an answer, because value receives dwReturn
    // whatever the error code.
    parms.dwReturn = 0xDEADBEEF;  // a device that answers writes over it
    MCIERROR error = mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, DWORD_PTR(&parms));
    value = parms.dwReturn;
    return error;
  }
  // Renders until the device stops (at most `limitMs`); the milliseconds rendered.
  uint32_t renderUntilStopped(MCIDEVICEID id, uint32_t limitMs) {
    uint32_t ms = 0;
    while (ms < limitMs && mode(id) != MCI_MODE_STOP) {
      render(10);
      ms += 10;
    }
    return ms;
  }
};

TEST_F(MciCommands, OpensByExtensionAndRefusesEveryCommandOnAClosedId) {
  writeFile("one.xyz", {});
  writeFile("two.xyz", {});
  // Registers a test device for the XYZ extension with default behaviour.
  test::registerMciTestDevice("XYZ", {});
  MCIDEVICEID first = 0, second = 0;
  ASSERT_EQ(open("C:\\ONE.XYZ", first), 0u);
  // A lower-case drive, a forward slash and a mixed-case extension still open.
  ASSERT_EQ(open("c:/two.XYZ", second), 0u);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(mmsystem::openMciDevices(), 2);
  ASSERT_EQ(events("mci-open").size(), 2u);
  EXPECT_EQ(events("mci-open")[0],
            Json::parse(R"({"event":"mci-open","element":"C:\\ONE.XYZ","device":"testdevice","id":1})"));

  EXPECT_EQ(mciSendCommand(first, MCI_CLOSE, 0, 0), 0u);
  EXPECT_EQ(mmsystem::openMciDevices(), 1);
  EXPECT_EQ(events("mci-close").back()["id"], 1);
  DWORD value = 0;
  // Each command on a closed ID fails, even a second close, and no notification is sent despite
  // MCI_NOTIFY.
  for (UINT command : {MCI_PLAY, MCI_PAUSE, MCI_STOP, MCI_CLOSE})
    EXPECT_EQ(send(first, command, MCI_NOTIFY), MCIERR_INVALID_DEVICE_ID) << command;
  EXPECT_EQ(statusItem(first, MCI_STATUS_MODE, value), MCIERR_INVALID_DEVICE_ID);
  // ID 0 never names a device.
  EXPECT_EQ(send(0, MCI_PLAY, 0), MCIERR_INVALID_DEVICE_ID);
  EXPECT_TRUE(notifications(first).empty());
  EXPECT_EQ(mmsystem::openMciDevices(), 1);

  // A new device gets a new ID: a stale ID never reaches it.
  MCIDEVICEID third = 0;
  ASSERT_EQ(open("C:\\ONE.XYZ", third), 0u);
  // IDs keep rising after a close (1, 2, 3) instead of reusing 1.
  EXPECT_EQ(third, 3u);
  EXPECT_EQ(mciSendCommand(second, MCI_CLOSE, 0, 0), 0u);
  EXPECT_EQ(mciSendCommand(third, MCI_CLOSE, 0, 0), 0u);
  EXPECT_EQ(mmsystem::openMciDevices(), 0);
}

TEST_F(MciCommands, AnOpenThatFailsOpensNothing) {
  writeFile("song.abc", {});
  writeFile("noext", {});
  writeFile("broken.mid", {'M', 'T', 'h', 'd', 0, 0});
  writeText("broken.ogg", "this is not an Ogg stream");
  writeFile("unclaimed.ogg", {});
  // An empty value takes the built-in claim on .ogg away. "abc=videodisc" points .abc at a device
  // that does not exist.
  writeText("win.ini", "[mci extensions]\nogg=\nabc=videodisc\n");
  struct Case {
    const char* element;
    MCIERROR error;
  } cases[] = {
      {"C:\\SONG.XYZ", MCIERR_EXTENSION_NOT_FOUND},  // no device claims it
      {"C:\\NOEXT", MCIERR_EXTENSION_NOT_FOUND},
      {"C:\\UNCLAIMED.OGG", MCIERR_EXTENSION_NOT_FOUND},  // win.ini takes the built-in claim away
      {"C:\\SONG.ABC", MCIERR_INVALID_DEVICE_NAME},       // win.ini names a device we do not have
      {"C:\\MISSING.MID", MCIERR_FILE_NOT_FOUND},
      {"C:\\NODIR\\SONG.FLAC", MCIERR_FILE_NOT_FOUND},
      {"Q:\\SONG.MID", MCIERR_FILE_NOT_FOUND},
      {"C:\\BROKEN.MID", MCIERR_INVALID_FILE},
  };
  for (const auto& c : cases) {
    // Starting from 77 proves that a failed open writes 0 into the ID.
    MCIDEVICEID id = 77;
    EXPECT_EQ(open(c.element, id), c.error) << c.element;
    EXPECT_EQ(id, 0u) << c.element;
  }
  // With the ogg line gone, the built-in claim on .ogg comes back, so win.ini is read again at
  // this open. The garbage file is then refused as invalid, not as unclaimed.
  writeText("win.ini", "[mci extensions]\n");
  MCIDEVICEID id = 0;
  EXPECT_EQ(open("C:\\BROKEN.OGG", id), MCIERR_INVALID_FILE);

  MCI_OPEN_PARMS parms{};
  // A null parameter block fails first. Without MCI_OPEN_ELEMENT there is no device type. With
  // MCI_OPEN_ELEMENT but no element name, the file is not found.
  EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, 0), MCIERR_NULL_PARAMETER_BLOCK);
  EXPECT_EQ(mciSendCommand(0, MCI_OPEN, 0, DWORD_PTR(&parms)), MCIERR_DEVICE_TYPE_REQUIRED);
  EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, DWORD_PTR(&parms)), MCIERR_FILE_NOT_FOUND);
  EXPECT_EQ(mmsystem::openMciDevices(), 0);
  // No failed open produces an mci-open event or an open device.
  EXPECT_TRUE(events("mci-open").empty());
}

TEST_F(MciCommands, WinIniClaimsExtensionsForTheBuiltInDevices) {
  SmfWriter song;
  song.addNoteTrack(0, 0, {{60, 0, 48}});
  writeFile("tune.seq", song.smf());
  // Spaces around "=" and the capital in "Sequencer" are accepted; the event names the device in
  // lower case.
  writeText("win.ini", smallSoundfontSection() + "[mci extensions]\nseq = Sequencer\n");
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\TUNE.SEQ", id), 0u);
  EXPECT_EQ(events("mci-open").back()["device"], "sequencer");
}

TEST_F(MciCommands, EveryMidiSpellingOpensTheSequencerByDefault) {
  SmfWriter song;
  song.addNoteTrack(0, 0, {{60, 0, 48}});
  writeText("win.ini", smallSoundfontSection());
  // Covers every MIDI extension, in both cases. Each device is closed before the next name is
  // tried.
  for (const char* name : {"tune.mid", "tune.midi", "tune.rmi", "tune.kar", "TUNE2.MIDI"}) {
    writeFile(name, song.smf());
    MCIDEVICEID id = 0;
    ASSERT_EQ(open(("C:\\" + std::string(name)).c_str(), id), 0u) << name;
    EXPECT_EQ(events("mci-open").back()["device"], "sequencer") << name;
    EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u) << name;
  }
}

// The same sequences on every device type: the real ones render, the test device counts.
struct DeviceCase {
  // Becomes the suffix of each instantiated test's name.
  const char* name;
  const char* element;
  // The expected length of a play, which every timing check compares against within 30 ms.
  uint32_t lengthMs;
};

class Notifications : public MciCommands, public ::testing::WithParamInterface<DeviceCase> {
 protected:
  void SetUp() override {
    MciCommands::SetUp();
    // The test device and the sox-made FLAC are both 600 ms long, matching the 600 in each
    // DeviceCase.
    test::registerMciTestDevice("tst", {.lengthMs = 600});
    writeFile("song.tst", {});
    SmfWriter song(96);  // 120 beats a minute: 96 ticks are half a second
    song.addNoteTrack(0, 0, {{60, 0, 48}, {64, 48, 48}});
    song.addNoteTrack(1, 48, {{67, 0, 115}});
    writeFile("song.mid", song.smf());
    // sox runs only for the digital-audio case, so the other cases do not need it.
    if (std::string(GetParam().element).ends_with(".FLAC")) {
      std::string command =
          "sox -n -r 44100 -c 2 -b 16 '" + path("song.flac").string() + "' synth 0.6 sine 440 2>/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << "sox makes the FLAC file";
    }
    // Every test below starts with the case's element open in id_, which is ID 1 in a fresh
    // fixture.
    ASSERT_EQ(open(GetParam().element, id_), 0u);
  }
  MCIDEVICEID id_ = 0;
};

TEST_P(Notifications, PlayToTheEnd) {
  EXPECT_EQ(mode(id_), DWORD(MCI_MODE_STOP));
  ASSERT_EQ(send(id_, MCI_PLAY, MCI_NOTIFY), 0u);
  EXPECT_EQ(mode(id_), DWORD(MCI_MODE_PLAY));
  uint32_t played = renderUntilStopped(id_, 3000);
  EXPECT_NEAR(played, GetParam().lengthMs, 30);
  EXPECT_EQ(notifications(id_), (std::vector{kSuccessful}));
  auto notify = events("mci-notify").back();
  // Flags 1 is MCI_NOTIFY_SUCCESSFUL.
  EXPECT_EQ(notify, Json::parse(R"({"event":"mci-notify","id":1,"flags":1})"));
  // A play from the end ends at once.
  ASSERT_EQ(send(id_, MCI_PLAY, MCI_NOTIFY), 0u);
  // Playing from the end finishes at once with a second success, without entering play mode.
  EXPECT_EQ(notifications(id_), (std::vector{kSuccessful, kSuccessful}));
  EXPECT_EQ(mode(id_), DWORD(MCI_MODE_STOP));
}

TEST_P(Notifications, StopAbortsThePlay) {
  ASSERT_EQ(send(id_, MCI_PLAY, MCI_NOTIFY), 0u);
  render(100);
  ASSERT_EQ(send(id_, MCI_STOP, 0), 0u);
  // A stop without MCI_NOTIFY still tells the running play it was aborted.
  EXPECT_EQ(notifications(id_), (std::vector{kAborted}));
  EXPECT_EQ(mode(id_), DWORD(MCI_MODE_STOP));
  render(1000);
  // A further second of rendering brings no late success.
  EXPECT_EQ(notifications(id_), (std::vector{kAborted}));
}

TEST_P(Notifications, PauseThenResumeFromTheSamePlace) {
  ASSERT_EQ(send(id_, MCI_PLAY, MCI_NOTIFY), 0u);
  render(200);
  ASSERT_EQ(send(id_, MCI_PAUSE, MCI_NOTIFY), 0u);
  // A notifying pause first supersedes the running play, then reports its own success.
  EXPECT_EQ(notifications(id_), (std::vector{kSuperseded, kSuccessful}));
  EXPECT_EQ(mode(id_), DWORD(MCI_MODE_PAUSE));
  render(500);
  EXPECT_EQ(mode(id_), DWORD(MCI_MODE_PAUSE));
  // Time spent paused neither advances the play nor notifies.
  EXPECT_EQ(notifications(id_).size(), 2u);
  ASSERT_EQ(send(id_, MCI_PLAY, MCI_NOTIFY), 0u);
  EXPECT_EQ(mode(id_), DWORD(MCI_MODE_PLAY));
  uint32_t rest = renderUntilStopped(id_, 3000);
  // Only the 200 ms before the pause and the rest after resuming add up to the length.
  EXPECT_NEAR(200 + rest, GetParam().lengthMs, 30) << "the paused time does not count";
  EXPECT_EQ(notifications(id_), (std::vector{kSuperseded, kSuccessful, kSuccessful}));
}

TEST_P(Notifications, StopWhilePausedTellsThePausedPlayItIsOver) {
  ASSERT_EQ(send(id_, MCI_PLAY, MCI_NOTIFY), 0u);
  render(100);
  ASSERT_EQ(send(id_, MCI_PAUSE, MCI_NOTIFY), 0u);
  ASSERT_EQ(send(id_, MCI_STOP, 0), 0u);
  // The play that was superseded, but is still paused, is told it was aborted, after the two
  // earlier notifications.
  EXPECT_EQ(notifications(id_), (std::vector{kSuperseded, kSuccessful, kAborted}));
  EXPECT_EQ(mode(id_), DWORD(MCI_MODE_STOP));
}

TEST_P(Notifications, PauseWithoutNotifyAbortsThePlay) {
  ASSERT_EQ(send(id_, MCI_PLAY, MCI_NOTIFY), 0u);
  render(100);
  ASSERT_EQ(send(id_, MCI_PAUSE, 0), 0u);
  // Without MCI_NOTIFY on the pause, the running play is aborted instead of superseded.
  EXPECT_EQ(notifications(id_), (std::vector{kAborted}));
}

TEST_P(Notifications, ANewPlaySupersedesTheRunningOne) {
  ASSERT_EQ(send(id_, MCI_PLAY, MCI_NOTIFY), 0u);
  render(100);
  ASSERT_EQ(send(id_, MCI_PLAY, MCI_NOTIFY), 0u);
  EXPECT_EQ(notifications(id_), (std::vector{kSuperseded}));
  uint32_t rest = renderUntilStopped(id_, 3000);
  // The second play resumes from the first play's position instead of restarting.
  EXPECT_NEAR(100 + rest, GetParam().lengthMs, 30) << "the play goes on where it was";
  EXPECT_EQ(notifications(id_), (std::vector{kSuperseded, kSuccessful}));
}

TEST_P(Notifications, CloseWhilePlayingDropsThePendingNotification) {
  ASSERT_EQ(send(id_, MCI_PLAY, MCI_NOTIFY), 0u);
  render(100);
  ASSERT_EQ(mciSendCommand(id_, MCI_CLOSE, 0, 0), 0u);
  render(1000);
  // Closing drops the play's notification, so none arrives later.
  EXPECT_TRUE(notifications(id_).empty());
  EXPECT_EQ(mmsystem::openMciDevices(), 0);
}

TEST_P(Notifications, PlayWithWaitReturnsAtTheEndOnTheVirtualClock) {
  uint64_t start = runtime::nowMs();
  ASSERT_EQ(send(id_, MCI_PLAY, MCI_NOTIFY | MCI_WAIT), 0u);
  // With MCI_WAIT the call returns only once the virtual clock has moved about one play length,
  // and the notification is still sent.
  EXPECT_NEAR(double(runtime::nowMs() - start), GetParam().lengthMs, 30);
  EXPECT_EQ(mode(id_), DWORD(MCI_MODE_STOP));
  EXPECT_EQ(notifications(id_), (std::vector{kSuccessful}));
}

INSTANTIATE_TEST_SUITE_P(EveryDevice, Notifications,
                         ::testing::Values(DeviceCase{"test", "C:\\SONG.TST", 600},
                                           DeviceCase{"sequencer", "C:\\SONG.MID", 600},
                                           DeviceCase{"digitalaudio", "C:\\SONG.FLAC", 600}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(MciCommands, WithoutAudioOutputAPlayFailsAtOnce) {
  test::registerMciTestDevice("tst", {});
  writeFile("song.tst", {});
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\SONG.TST", id), 0u);
  host::stopAudio();
  EXPECT_EQ(send(id, MCI_PLAY, MCI_NOTIFY), MCIERR_NO_AUDIO_OUTPUT);
  // Both notify and wait plays fail at once, so a wait play cannot block forever on audio that
  // never plays.
  EXPECT_EQ(send(id, MCI_PLAY, MCI_WAIT), MCIERR_NO_AUDIO_OUTPUT);
  EXPECT_EQ(mode(id), DWORD(MCI_MODE_STOP));
  EXPECT_TRUE(notifications(id).empty());
}

TEST_F(MciCommands, StatusItems) {
  SmfWriter song;
  song.addNoteTrack(0, 0, {{60, 0, 48}});
  writeFile("song.mid", song.smf());
  ASSERT_EQ(
      std::system(("sox -n -r 22050 -c 1 '" + path("song.ogg").string() + "' synth 0.2 sine 300 2>/dev/null").c_str()),
      0);
  MCIDEVICEID sequencer = 0, digital = 0;
  ASSERT_EQ(open("C:\\SONG.MID", sequencer), 0u);
  ASSERT_EQ(open("C:\\SONG.OGG", digital), 0u);
  DWORD value = 0;
  // Item 0x4003 answers 0 for both devices. It also writes over the sentinel, which proves an
  // answer was written.
  EXPECT_EQ(statusItem(sequencer, 0x4003, value), 0u);
  EXPECT_EQ(value, 0u) << "the sequencer's output port, which is no window";
  EXPECT_EQ(statusItem(digital, 0x4003, value), 0u);
  EXPECT_EQ(value, 0u) << "no display window";
  EXPECT_EQ(statusItem(digital, MCI_STATUS_READY, value), 0u);
  EXPECT_EQ(value, DWORD(TRUE));
  EXPECT_EQ(statusItem(digital, MCI_STATUS_LENGTH, value), 0u);
  // sox made the file 0.2 s long, so 200 ms is the expected length.
  EXPECT_EQ(value, 200u) << "the length the file announces";
  EXPECT_EQ(statusItem(digital, 0x4242, value), MCIERR_UNSUPPORTED_ITEM);
  MCI_STATUS_PARMS parms{};
  parms.dwItem = MCI_STATUS_MODE;
  // MCI_STATUS without the MCI_STATUS_ITEM flag names no item to answer.
  EXPECT_EQ(mciSendCommand(digital, MCI_STATUS, 0, DWORD_PTR(&parms)), MCIERR_UNRECOGNIZED_KEYWORD);
  EXPECT_EQ(mciSendCommand(digital, MCI_STATUS, MCI_STATUS_ITEM, 0), MCIERR_NULL_PARAMETER_BLOCK);
  EXPECT_EQ(mciSendCommand(digital, MCI_PLAY, MCI_NOTIFY, 0), MCIERR_NULL_PARAMETER_BLOCK);
  EXPECT_EQ(mciSendCommand(digital, MCI_SEEK, 0, 0), MCIERR_UNSUPPORTED_FUNCTION);
  // An unsupported but known command gives a different error from an unknown one.
  EXPECT_EQ(mciSendCommand(digital, 0x0999, 0, 0), MCIERR_UNRECOGNIZED_COMMAND);

  auto commands = events("mci-command");
  ASSERT_FALSE(commands.empty());
  // 512 and 256 are the MCI_OPEN_ELEMENT and MCI_STATUS_ITEM flags.
  EXPECT_EQ(commands.front(),
            Json::parse(R"({"event":"mci-command","id":1,"command":"MCI_OPEN","flags":512,"result":0})"));
  // Events 0 and 1 are the two opens, so event 2 is the first status query on the sequencer. 16387
  // is 0x4003 in decimal.
  EXPECT_EQ(
      commands[2],
      Json::parse(R"({"event":"mci-command","id":1,"command":"MCI_STATUS","flags":256,"item":16387,"result":0})"));
}

TEST_F(MciCommands, WithoutASoundfontThePlayFailsAndSaysWhy) {
  // win.ini points the soundfont at a file that is never written.
  writeText("win.ini", "[mci]\nsoundfont=" + path("none.sf2").string() + "\n");
  SmfWriter song;
  song.addNoteTrack(0, 0, {{60, 0, 48}});
  writeFile("song.mid", song.smf());
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\SONG.MID", id), 0u);
  // The open has succeeded; only the play fails, with no notification and no change of mode.
  EXPECT_EQ(send(id, MCI_PLAY, MCI_NOTIFY), DWORD(MCIERR_NO_SOUNDFONT));
  EXPECT_EQ(mode(id), DWORD(MCI_MODE_STOP));
  EXPECT_TRUE(notifications(id).empty());
  char text[128];
  ASSERT_TRUE(mciGetErrorString(MCIERR_NO_SOUNDFONT, text, sizeof text));
  EXPECT_NE(std::string(text).find("No General MIDI soundfont was found"), std::string::npos) << text;
}

TEST_F(MciCommands, TestDeviceBehaviours) {
  writeFile("a.prb", {});
  writeFile("a.ply", {});
  writeFile("a.win", {});
  test::registerMciTestDevice("prb", {.probeError = MCIERR_HARDWARE});
  test::registerMciTestDevice("ply", {.playError = MCIERR_DEVICE_NOT_READY});
  test::registerMciTestDevice("win", {.displayWindow = 0x77});
  MCIDEVICEID probe = 0, play = 0, window = 0;
  ASSERT_EQ(open("C:\\A.PRB", probe), 0u);
  ASSERT_EQ(open("C:\\A.PLY", play), 0u);
  ASSERT_EQ(open("C:\\A.WIN", window), 0u);
  DWORD value = 0;
  // The test device's probe error is what a status query returns.
  EXPECT_EQ(statusItem(probe, 0x4003, value), DWORD(MCIERR_HARDWARE));
  EXPECT_EQ(statusItem(play, 0x4003, value), 0u);
  // The play error comes back from the play, and the device stays stopped.
  EXPECT_EQ(send(play, MCI_PLAY, MCI_NOTIFY), DWORD(MCIERR_DEVICE_NOT_READY));
  EXPECT_EQ(mode(play), DWORD(MCI_MODE_STOP));
  EXPECT_EQ(statusItem(window, 0x4003, value), 0u);
  // The registered display window comes back as the item's value.
  EXPECT_EQ(value, 0x77u);
}

TEST(MciTestDeviceSpec, ParsesTheEnvironmentItems) {
  struct Case {
    const char* items;
    bool valid;
    MCIERROR probe = 0, play = 0;
    bool window = false;
    uint32_t ms = 0;
  } cases[] = {
      {"", true, 0, 0, false, 1000},
      {"window+ms=500", true, 0, 0, true, 500},
      {"probe-fails", true, MCIERR_UNSUPPORTED_ITEM, 0, false, 1000},
      {"probe-fails=263+play-fails", true, 263, MCIERR_HARDWARE, false, 1000},
      {"play-fails=276", true, 0, 276, false, 1000},
      {"ms=", false},
      {"ms=12x", false},
      {"window=3", false},
      {"loud", false},
  };
  for (const auto& c : cases) {
    auto behaviour = test::parseMciTestBehaviour(c.items);
    EXPECT_EQ(behaviour.has_value(), c.valid) << c.items;
    if (!behaviour) continue;
    EXPECT_EQ(behaviour->probeError, c.probe) << c.items;
    EXPECT_EQ(behaviour->playError, c.play) << c.items;
    EXPECT_EQ(behaviour->ownDisplayWindow, c.window) << c.items;
    EXPECT_EQ(behaviour->lengthMs, c.ms) << c.items;
  }
  ::setenv("TONLARK_MCI_TEST", "abc:ms=5;Bad:probe-fails", 1);
  EXPECT_EQ(test::mciTestBehaviourFor("ABC")->lengthMs, 5u);
  EXPECT_EQ(test::mciTestBehaviourFor("bad")->probeError, DWORD(MCIERR_UNSUPPORTED_ITEM));
  EXPECT_FALSE(test::mciTestBehaviourFor("mid"));
  ::unsetenv("TONLARK_MCI_TEST");
  // The variable is read at each lookup, so unsetting it removes every test device.
  EXPECT_FALSE(test::mciTestBehaviourFor("abc"));
}

TEST(MciErrorText, EveryCodeWeReturnHasAClearTextThatFitsThePlayersBuffer) {
  for (MCIERROR code :
       {MCIERR_INVALID_DEVICE_ID, MCIERR_UNRECOGNIZED_KEYWORD, MCIERR_UNRECOGNIZED_COMMAND, MCIERR_HARDWARE,
        MCIERR_INVALID_DEVICE_NAME, MCIERR_OUT_OF_MEMORY, MCIERR_CANNOT_LOAD_DRIVER, MCIERR_UNSUPPORTED_FUNCTION,
        MCIERR_FILE_NOT_FOUND, MCIERR_DEVICE_TYPE_REQUIRED, MCIERR_EXTENSION_NOT_FOUND, MCIERR_FLAGS_NOT_COMPATIBLE,
        MCIERR_INVALID_FILE, MCIERR_NULL_PARAMETER_BLOCK, MCIERR_UNSUPPORTED_ITEM, MCIERR_NO_SOUNDFONT,
        MCIERR_DECODE_FAILED, MCIERR_NO_AUDIO_OUTPUT}) {
    char text[128];
    ASSERT_TRUE(mciGetErrorString(code, text, sizeof text)) << code;
    EXPECT_GT(strlen(text), 20u) << code;
    // Under 127 characters, so the text and its terminator leave room to spare in the player's
    // 128-byte buffer.
    EXPECT_LT(strlen(text), 127u) << code << " would be cut short: " << text;
  }
  for (MCIERROR unknown : {0u, 1u, unsigned(MCIERR_BASE + 2), 99999u}) {
    char text[128] = "untouched";
    EXPECT_FALSE(mciGetErrorString(unknown, text, sizeof text)) << unknown;
    // An unknown code gives false and empties the buffer.
    EXPECT_STREQ(text, "") << unknown;
  }
  char small[8];
  ASSERT_TRUE(mciGetErrorString(MCIERR_FILE_NOT_FOUND, small, sizeof small));
  // Unlike GetModuleFileName, the text is cut to fit: 7 characters and the terminator in 8 bytes.
  EXPECT_STREQ(small, "The fil");
  EXPECT_FALSE(mciGetErrorString(MCIERR_FILE_NOT_FOUND, nullptr, 128));
}

// In real time, with the program so far behind that the completion queue is full, a play that has
// ended waits for room to notify: the audio thread never delivers the notification itself, and it
// comes after the completions raised before it.
TEST_F(MciCommands, AnEndedPlayWaitsForRoomInAFullCompletionQueue) {
  test::registerMciTestDevice("tst", {.lengthMs = 50});
  writeFile("song.tst", {});
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\SONG.TST", id), 0u);
  runtime::resetClock(false);
  ASSERT_EQ(send(id, MCI_PLAY, MCI_NOTIFY), 0u);
  // Filled after the play starts, so its end finds no room for the notification.
  fillCompletionQueue();
  render(100);
  // 100 ms of rendering passes the 50 ms end, yet nothing has been delivered on the audio side.
  EXPECT_EQ(gFillerDeliveries, 0) << "the audio side delivered completions itself";
  audio::deliverCompletions();
  EXPECT_EQ(gFillerDeliveries, int(audio::kCompletionCapacity));
  // The first delivery drains only the fillers; the ended play has not queued its notification
  // yet.
  EXPECT_TRUE(notifications(id).empty());
  render(10);
  audio::deliverCompletions();
  // The next render step finds room and queues the notification, and the next delivery hands it
  // over, after all the fillers.
  EXPECT_EQ(notifications(id), (std::vector{kSuccessful}));
  EXPECT_EQ(mode(id), DWORD(MCI_MODE_STOP));
}

}  // namespace
}  // namespace tl::test
