// The FFmpeg device in-process on the virtual clock: each claimed format against the ffmpeg
// tool's own decode, the transport, the containers that refer to other files, and damaged files.
#include <dirent.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string_view>
#include <thread>

#include "ffmpeg/media_files.h"
#include "audio/completions.h"
#include "base/regular_file.h"
#include "mci/mci_fixture.h"
#include "support/builders/damage.h"
#include "mmsystem/mci_drivers.h"
#include "runtime/fault_injection.h"
#include "runtime/worker.h"
#include "support/open_watch.h"

namespace tl::test {
namespace {

std::vector<int16_t> toPcm16(const std::vector<float>& samples) {
  std::vector<int16_t> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    pcm[i] = int16_t(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
  return pcm;
}

class FfmpegDevice : public MciFixture {
 protected:
  void make(const MediaKind& kind, double seconds = 1.0) {
    ASSERT_TRUE(makeMediaFile(kind, path(kind.file), seconds)) << kind.name;
  }

  // Plays an open device until it stops (at most `limitMs`); the output.
  std::vector<float> playOut(MCIDEVICEID id, uint32_t limitMs = 5000) {
    MCI_PLAY_PARMS play{};
    play.dwCallback = 0x2A;
    EXPECT_EQ(mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&play)), 0u);
    std::vector<float> out;
    for (uint32_t ms = 0; ms < limitMs && mode(id) == MCI_MODE_PLAY; ms += 10) {
      auto more = render(10);
      out.insert(out.end(), more.begin(), more.end());
    }
    EXPECT_EQ(mode(id), DWORD(MCI_MODE_STOP)) << "still playing after " << limitMs << " ms";
    return out;
  }
};

// The ffmpeg tool and the device share the decoders and the resampler, so the output is the
// tool's decode up to 16-bit rounding: correlation above 0.999 (it is 0.99999 and more).
TEST_F(FfmpegDevice, PlaysEachFormatAsTheFfmpegToolDecodesIt) {
  for (const MediaKind& kind : mediaKinds()) {
    SCOPED_TRACE(kind.name);
    [&] {
      make(kind);
      auto reference = referenceDecode(path(kind.file));
      ASSERT_TRUE(reference && !reference->empty());
      MCIDEVICEID id = 0;
      ASSERT_EQ(open((std::string("C:\\") + kind.file).c_str(), id), 0u);
      EXPECT_EQ(events("mci-open").back()["device"], "ffmpeg");
      auto played = toPcm16(playOut(id));
      EXPECT_EQ(notifications(id), std::vector<int>{MCI_NOTIFY_SUCCESSFUL});
      EXPECT_GT(bestCorrelation(played, *reference), 0.999);
      // The end is noticed in the 10 ms step that renders the last frame.
      EXPECT_NEAR(double(played.size()), double(reference->size()), 441.0 * 2);
      EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
    }();
  }
}

TEST_F(FfmpegDevice, PauseResumeAndStopNotifyAndKeepThePosition) {
  const MediaKind& aac = mediaKinds().front();
  make(aac, 2.0);
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\TONE.M4A", id), 0u);
  EXPECT_NEAR(double(statusItem(id, MCI_STATUS_LENGTH)), 2000.0, 50.0);
  EXPECT_EQ(statusItem(id, MCI_ANIM_STATUS_HWND), 0u) << "sound only: no display window";
  MCI_PLAY_PARMS play{};
  play.dwCallback = 0x2A;
  ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&play)), 0u);
  render(500);
  EXPECT_EQ(statusItem(id, MCI_STATUS_POSITION), 500u);
  ASSERT_EQ(mciSendCommand(id, MCI_PAUSE, 0, 0), 0u);
  EXPECT_EQ(mode(id), DWORD(MCI_MODE_PAUSE));
  auto quiet = render(300);
  EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](float s) { return s == 0; })) << "sound while paused";
  EXPECT_EQ(statusItem(id, MCI_STATUS_POSITION), 500u);
  ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&play)), 0u);
  render(300);
  EXPECT_EQ(statusItem(id, MCI_STATUS_POSITION), 800u);
  ASSERT_EQ(mciSendCommand(id, MCI_STOP, 0, 0), 0u);
  EXPECT_EQ(notifications(id), (std::vector<int>{MCI_NOTIFY_ABORTED, MCI_NOTIFY_ABORTED}));
  // Played again from where it stopped, it ends with the rest of the file.
  ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&play)), 0u);
  for (int step = 0; step < 300 && mode(id) == MCI_MODE_PLAY; ++step) render(10);
  EXPECT_NEAR(double(statusItem(id, MCI_STATUS_POSITION)), 2000.0, 30.0);
  EXPECT_EQ(notifications(id).back(), MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
}

// Every extension the device claims by default: the sound kinds libsndfile does not read, and
// the clips.
constexpr const char* kClaimedExtensions[] = {
    "m4a", "m4b", "aac", "wma", "ape", "wv",   "weba", "mka",  "ac3",  "eac3", "dts", "tta", "mpc",
    "mp2", "amr", "avi", "mp4", "mkv", "webm", "mov",  "mpg",  "mpeg", "wmv",  "ogv", "ogm", "3gp",
    "3g2", "asf", "flv", "f4v", "rm",  "rmvb", "ts",   "m2ts", "mts",  "m4v",  "vob", "dv",
};

TEST_F(FfmpegDevice, ClaimsTheClipAndSoundKindsThatLibsndfileLeaves) {
  for (const char* extension : kClaimedExtensions)
    EXPECT_EQ(mmsystem::mciTypeForExtension(extension), "ffmpeg") << extension;
  for (const char* extension : {"ogg", "oga", "opus", "flac", "mp3"})
    EXPECT_EQ(mmsystem::mciTypeForExtension(extension), "digitalaudio") << extension;
}

// Files whose container would make FFmpeg read another local file (here a playable WAVE beside
// it) or a network address, and a file with neither sound nor pictures, under every extension the
// device claims: each refused at the open, with nothing left open and the other file never opened.
TEST_F(FfmpegDevice, RefusesContainersThatReferToOtherFilesUnderEveryClaimedExtension) {
  ASSERT_EQ(std::system(
                ("ffmpeg -nostdin -loglevel error -f lavfi -i sine=d=1 '" + path("other.wav").string() + "'").c_str()),
            0);
  writeText("words.srt", "1\n00:00:00,000 --> 00:00:01,000\nhello\n");
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -i '" + path("words.srt").string() + "' -f matroska '" +
                         path("words.mka").string() + "'")
                            .c_str()),
            0);
  std::ifstream subtitlesOnly(path("words.mka"), std::ios::binary);
  const std::string subtitles((std::istreambuf_iterator<char>(subtitlesOnly)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(subtitles.empty());
  std::string other = path("other.wav").string();
  struct Case {
    const char* name;
    std::string content;
    const char* why;  // part of the logged reason
  } cases[] = {
      {"HLS manifest", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + other + "\n#EXT-X-ENDLIST\n", "(hls)"},
      {"concat list", "ffconcat version 1.0\nfile '" + other + "'\n", "(concat)"},
      // No container reads it: the one its name suggests fails on it.
      {"plain playlist", "#EXTM3U\n#EXTINF:1,other\n" + other + "\n", ""},
      {"DASH manifest",
       "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
       "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" type=\"static\">"
       "<Period><AdaptationSet><Representation><BaseURL>" +
           other +
           "</BaseURL></Representation></AdaptationSet>"
           "</Period></MPD>\n",
       "(dash)"},
      {"RTP session description",
       "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=other\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 5004 RTP/AVP 0\n", "(sdp)"},
      {"neither sound nor pictures", subtitles, "no sound stream; the file has no picture stream"},
  };
  for (const Case& c : cases) {
    for (const char* extension : kClaimedExtensions) {
      const std::string file = std::string("refused.") + extension;
      SCOPED_TRACE(std::string(c.name) + " as " + file);
      [&] {
        writeText(file, c.content);
        OpenWatch watch(dir_);
        ASSERT_TRUE(watch.valid());
        size_t descriptors = countEntries("/proc/self/fd");
        MCIDEVICEID id = 0;
        EXPECT_EQ(open(("C:\\" + file).c_str(), id), MCIERROR(MCIERR_INVALID_FILE));
        auto refused = events("mci-decode-error");
        ASSERT_FALSE(refused.empty());
        EXPECT_NE(refused.back()["why"].get<std::string>().find(c.why), std::string::npos) << refused.back().dump();
        EXPECT_EQ(countEntries("/proc/self/fd"), descriptors) << "a descriptor is still open";
        EXPECT_EQ(watch.opened().count("other.wav"), 0u) << "the file it names was opened";
        fs::remove(path(file));
      }();
    }
  }
}

// Each format cut short or with its middle overwritten: refused at the open, or played to an
// early end (successful or failed), within a bounded time; nothing is held afterwards.
TEST_F(FfmpegDevice, DamagedAndTruncatedFilesEndWithNothingHeld) {
  std::mt19937 random(11);
  size_t threads = countEntries("/proc/self/task");
  for (const MediaKind& kind : mediaKinds()) {
    make(kind, 2.0);
    std::string whole;
    ASSERT_EQ(base::readRegularFile(path(kind.file).string(), whole, 1 << 24), base::FileProblem::None);
    for (const testdata::DamagedCopy& damage : testdata::damagedCopies(whole, random)) {
      SCOPED_TRACE(std::string(kind.name) + ", " + damage.name);
      [&] {
        std::string file = std::string("bad-") + kind.file;
        writeText(file, damage.bytes);
        size_t descriptors = countEntries("/proc/self/fd");
        MCIDEVICEID id = 0;
        MCIERROR error = open(("C:\\" + file).c_str(), id);
        if (error == 0) {
          auto played = playOut(id, 3000);
          EXPECT_LT(played.size() / 2, size_t(44100 * 2 + 441)) << "longer than the whole file";
          auto flags = notifications(id);
          ASSERT_EQ(flags.size(), 1u);
          EXPECT_TRUE(flags[0] == MCI_NOTIFY_SUCCESSFUL || flags[0] == MCI_NOTIFY_FAILURE) << flags[0];
          EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
        } else {
          EXPECT_EQ(error, MCIERROR(MCIERR_INVALID_FILE));
        }
        EXPECT_EQ(countEntries("/proc/self/fd"), descriptors) << "a descriptor is still open";
        EXPECT_EQ(countEntries("/proc/self/task"), threads) << "a decoding thread is still running";
      }();
    }
  }
}

// A file whose header reads but of whose sound not one frame decodes plays to a failure, on the
// virtual clock and in real time alike (where the audio thread never waits for the decoder).
TEST_F(FfmpegDevice, ASoundOfWhichNothingDecodesEndsWithAFailureOnEitherClock) {
  const MediaKind flac{"flac in mka", "nothing.mka", "-ar 44100 -c:a flac"};
  make(flac);
  std::string bytes;
  ASSERT_EQ(base::readRegularFile(path(flac.file).string(), bytes, 1 << 24), base::FileProblem::None);
  // Noise from just past the first cluster's identifier on: the header stays whole.
  const size_t cluster = bytes.find(std::string_view("\x1F\x43\xB6\x75", 4));
  ASSERT_NE(cluster, std::string::npos);
  std::mt19937 random(5);
  for (size_t i = cluster + 4; i < bytes.size(); ++i) bytes[i] = char(random());
  writeText(flac.file, bytes);
  for (bool virtualClock : {true, false}) {
    SCOPED_TRACE(virtualClock ? "virtual clock" : "real time");
    runtime::resetClock(virtualClock);
    MCIDEVICEID id = 0;
    ASSERT_EQ(open("C:\\nothing.mka", id), 0u);
    MCI_PLAY_PARMS play{};
    play.dwCallback = 0x2A;
    ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&play)), 0u);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mode(id) == MCI_MODE_PLAY && std::chrono::steady_clock::now() < limit) {
      render(10);
      if (!virtualClock) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(mode(id), DWORD(MCI_MODE_STOP));
    audio::deliverCompletions();  // in real time the audio side only queues the notification
    EXPECT_EQ(notifications(id), std::vector<int>{MCI_NOTIFY_FAILURE});
    EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
  }
  runtime::resetClock(true);
}

// In real time a decoder that hangs (here from its first chunk on) never holds the program's
// thread: the device answers at once throughout, the play ends failed once the worker has given
// nothing for the stall limit, and the close leaves the worker behind without waiting. Let go, the
// worker ends and frees what it held.
TEST_F(FfmpegDevice, AHangingDecoderFailsThePlayAfterTheStallLimitWhileTheDeviceAnswersAtOnce) {
  using namespace std::chrono;
  const MediaKind& aac = mediaKinds().front();
  make(aac);
  runtime::resetClock(false);
  constexpr milliseconds kStallLimit{300};
  runtime::setWorkerStallLimit(kStallLimit);
  const ThreadCensus census;
  runtime::armFault("decodeStall", 1);
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\TONE.M4A", id), 0u);
  MCI_PLAY_PARMS play{};
  play.dwCallback = 0x2A;
  const auto started = steady_clock::now();
  ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&play)), 0u);
  nanoseconds slowestAnswer{0};
  for (;;) {
    const auto asked = steady_clock::now();
    const DWORD now = mode(id);
    slowestAnswer = std::max(slowestAnswer, steady_clock::now() - asked);
    if (now != MCI_MODE_PLAY || steady_clock::now() - started > seconds(10)) break;
    render(10);
    std::this_thread::sleep_for(milliseconds(1));
  }
  const auto playedFor = steady_clock::now() - started;
  EXPECT_LT(slowestAnswer, milliseconds(100));
  EXPECT_GE(playedFor, kStallLimit);
  EXPECT_LT(playedFor, seconds(5));
  EXPECT_EQ(mode(id), DWORD(MCI_MODE_STOP));
  audio::deliverCompletions();
  EXPECT_EQ(notifications(id), std::vector<int>{MCI_NOTIFY_FAILURE});
  const auto closing = steady_clock::now();
  EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
  EXPECT_LT(steady_clock::now() - closing, milliseconds(100));
  EXPECT_EQ(events("decode-worker-abandoned").size(), 1u);

  runtime::clearFaults();
  EXPECT_TRUE(census.backWithin(seconds(10))) << "the worker left behind did not end";
  runtime::resetClock(true);
}

TEST_F(FfmpegDevice, WinIniCanGiveAClaimedExtensionToAnotherDeviceOrNone) {
  const MediaKind& aac = mediaKinds().front();
  make(aac);
  writeText("win.ini", smallSoundfontSection() + "[mci extensions]\nm4a=\nwv=digitalaudio\n");
  MCIDEVICEID id = 0;
  EXPECT_EQ(open("C:\\TONE.M4A", id), MCIERROR(MCIERR_EXTENSION_NOT_FOUND));
  EXPECT_EQ(mmsystem::mciTypeForExtension("WV"), "digitalaudio");
  EXPECT_EQ(mmsystem::mciTypeForExtension("ac3"), "ffmpeg");
}

}  // namespace
}  // namespace tl::test
