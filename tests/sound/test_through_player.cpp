// The sound readers and MCI playback driven through the player: what reaches the audio
// capture, the messages, the minimised player, and what the task holds at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "player/player_script.h"
#include "support/builders/midi.h"
#include "support/builders/wave.h"
#include "support/scenario.h"

namespace tl::test {
namespace {

using testdata::Bytes;

// Queues one file by typing its name into the name field, then plays the queue.
std::string queueAndPlay(const std::string& name) {
  return kSkipSplash + script::focus(IDC_FILENAME) + "type " + quoted(name) + "\nkey ENTER\n" + script::click(IDC_PLAY);
}

void expectNothingHeldAtExit(const RunResult& run) {
  auto exit = run.exitEvent();
  ASSERT_TRUE(exit) << run.describe();
  for (const char* held : {"global_blocks", "local_blocks", "files", "wave_devices", "mci_devices"})
    EXPECT_EQ((*exit)[held], 0) << held;
}

// Index of the first frame at which `needle` starts in `hay` (left channel), or -1.
long findStart(const std::vector<int16_t>& hay, const std::vector<int16_t>& needle) {
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
    if (std::equal(needle.begin(), needle.begin() + 8, hay.begin() + static_cast<long>(i)) &&
        std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<long>(i)))
      return static_cast<long>(i);
  return -1;
}

TEST(ThroughPlayer, Wave16BitStereoAt44100ComesOutBitForBit) {
  Scenario scenario;
  scenario.captureAudio(true);
  constexpr size_t kFrames = 44100 / 4;
  std::mt19937 random(5);
  std::vector<int16_t> left(kFrames), right(kFrames);
  Bytes data;
  for (size_t i = 0; i < kFrames; ++i) {
    left[i] = static_cast<int16_t>(random() % 60000 - 30000);
    right[i] = static_cast<int16_t>(random() % 60000 - 30000);
    testdata::putLE(data, static_cast<uint16_t>(left[i]), 2);
    testdata::putLE(data, static_cast<uint16_t>(right[i]), 2);
  }
  scenario.writeFile("noise.wav",
                     testdata::riffWave({testdata::fmtChunk(2, 44100, 16), testdata::chunk("data", data)}));

  RunResult run = scenario.run(queueAndPlay("noise.wav") + "wait 600\nsysmenu close\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  EXPECT_TRUE(run.msgboxes().empty()) << run.describe();
  auto capture = scenario.capture();
  ASSERT_TRUE(capture);
  long start = findStart(capture->left, left);
  ASSERT_GE(start, 0) << "the samples are not in the capture unchanged";
  EXPECT_TRUE(std::equal(right.begin(), right.end(), capture->right.begin() + start));
  EXPECT_EQ(run.count("wave-done"), 1u);
  expectNothingHeldAtExit(run);
}

// sox's decode of the samples, resampled to the capture format from `rateHz`, the rate that
// the player's format states (for an Extended block sox rounds the rate, the reader truncates).
std::optional<Capture> soxReference(const fs::path& voc, const fs::path& work, int rateHz, int channels) {
  fs::path raw = work / "reference.raw", out = work / "reference.wav";
  std::string decode = "sox '" + voc.string() + "' -t raw -e unsigned-integer -b 8 '" + raw.string() + "' 2>/dev/null";
  std::string resample = "sox -t raw -r " + std::to_string(rateHz) + " -c " + std::to_string(channels) +
                         " -e unsigned-integer -b 8 '" + raw.string() + "' -r 44100 -c 2 -b 16 -e signed-integer '" +
                         out.string() + "' 2>/dev/null";
  if (std::system(decode.c_str()) != 0 || std::system(resample.c_str()) != 0) return std::nullopt;
  return readCapture(out);
}

// Aligns the reference within the capture (the start is where the first loud frame is) and
// gives the error's RMS relative to the reference's RMS over the reference's length.
double relativeError(const Capture& capture, const Capture& reference) {
  auto firstLoud = [](const std::vector<int16_t>& v) {
    for (size_t i = 0; i < v.size(); ++i)
      if (std::abs(v[i]) > 2000) return static_cast<long>(i);
    return -1L;
  };
  long refStart = firstLoud(reference.left);
  long capStart = firstLoud(capture.left);
  if (refStart < 0 || capStart < 0) return 1.0;
  double best = 1e30;
  for (long lag = -8; lag <= 8; ++lag) {
    long offset = capStart - refStart + lag;
    if (offset < 0 || offset + static_cast<long>(reference.left.size()) > static_cast<long>(capture.left.size()))
      continue;
    double error = 0, power = 0;
    for (size_t i = 0; i < reference.left.size(); ++i) {
      for (auto ch : {&Capture::left, &Capture::right}) {
        double r = (reference.*ch)[i];
        double c = (capture.*ch)[static_cast<size_t>(offset) + i];
        error += (c - r) * (c - r);
        power += r * r;
      }
    }
    best = std::min(best, std::sqrt(error / std::max(power, 1.0)));
  }
  return best;
}

// Voice files written by sox sound as sox decodes them: after both are resampled to the
// capture format, the difference stays under 1 % of the signal (RMS; it is about 0.1 % here),
// which leaves room for two different resamplers and nothing more.
TEST(ThroughPlayer, VoiceFilesWrittenBySoxSoundAsSoxDecodesThem) {
  // A recording stand-in: a voiced glide with vibrato and a second voice, in mono or stereo.
  struct Case {
    const char* name;
    const char* soxArguments;
  } cases[] = {
      {"mono.voc", "-r 11025 -c 1 -b 8 -e unsigned-integer"},
      {"stereo.voc", "-r 22050 -c 2 -b 8 -e unsigned-integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    [&] {
      Scenario scenario;
      scenario.captureAudio(true);
      fs::path voc = scenario.drive() / c.name;
      std::string make = std::string("sox -n ") + c.soxArguments + " '" + voc.string() +
                         "' synth 0.6 sine 180-900 sine 1250 tremolo 6 40 gain -3 fade 0.01 0.6 0.05 2>/dev/null";
      ASSERT_EQ(std::system(make.c_str()), 0) << make;

      RunResult run = scenario.run(queueAndPlay(c.name) + "wait 1000\nsysmenu close\n");
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      EXPECT_TRUE(run.msgboxes().empty()) << run.describe();
      auto format = run.last("wave-open");
      ASSERT_TRUE(format) << run.describe();
      auto reference =
          soxReference(voc, scenario.root(), (*format)["rate"].get<int>(), (*format)["channels"].get<int>());
      ASSERT_TRUE(reference);
      auto capture = scenario.capture();
      ASSERT_TRUE(capture);
      EXPECT_LT(relativeError(*capture, *reference), 0.01);
      expectNothingHeldAtExit(run);
    }();
  }
}

// The failure table of MCI playback, with test devices that claim their extensions.
TEST(ThroughPlayer, MciFailures) {
  struct Case {
    const char* name;
    const char* file;
    const char* testDevices;
    bool productBuild;  // the product has no test devices, whatever the environment says
    bool beep;
    const char* caption;  // null: no message box
    const char* text;     // null: any text but "Unknown Error"
    bool statusQueried;
  } cases[] = {
      {"unclaimed extension", "x.qqq", "", false, true, "MCI File Play", "Cannot open MCI device", false},
      {"probe fails", "p.prb", "prb:probe-fails", false, false, nullptr, nullptr, true},
      {"test device asked of the product", "p.prb", "prb:probe-fails", true, true, "MCI File Play",
       "Cannot open MCI device", false},
      {"play fails with a known error", "f.pfl", "pfl:play-fails", false, true, "MCI Error", nullptr, true},
      {"play fails with an unknown error", "u.pfu", "pfu:play-fails=9999", false, true, "MCI Error", "Unknown Error",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    [&] {
      Scenario scenario;
      scenario.writeFile(c.file, std::string("element"));
      if (c.productBuild)
        scenario.setEnv("TONLARK_MCI_TEST", c.testDevices);
      else if (*c.testDevices)
        scenario.useMciTestDevices(c.testDevices);
      RunResult run = scenario.run(queueAndPlay(c.file) + "wait 100\nresources\nsysmenu close\n");
      ASSERT_EQ(run.exitCode, 0) << run.describe();

      EXPECT_EQ(run.count("beep"), c.beep ? 1u : 0u) << run.describe();
      std::vector<Json> boxes = run.msgboxes();
      if (!c.caption) {
        EXPECT_TRUE(boxes.empty()) << run.describe();
      } else {
        ASSERT_EQ(boxes.size(), 1u) << run.describe();
        EXPECT_EQ(boxes[0]["caption"], c.caption);
        EXPECT_EQ(boxes[0]["style"], 0x30);
        if (c.text)
          EXPECT_EQ(boxes[0]["text"], c.text);
        else
          EXPECT_NE(boxes[0]["text"], "Unknown Error");
        for (const Json& event : run.events)
          if (event["event"] == "msgbox" || event["event"] == "beep") {
            EXPECT_EQ(event["event"], "beep") << "the beep comes before the box";
            break;
          }
      }
      bool queried = false;
      for (const Json& command : run.all("mci-command")) queried = queried || command["command"] == "MCI_STATUS";
      EXPECT_EQ(queried, c.statusQueried);
      EXPECT_EQ(run.count("mci-open"), run.count("mci-close"));
      auto held = run.last("resources");
      ASSERT_TRUE(held);
      EXPECT_EQ((*held)["mci_devices"], 0);
      expectNothingHeldAtExit(run);
    }();
  }
}

TEST(ThroughPlayer, DisplayWindowIsShownAndThePlayerMinimisedUntilTheQueueEnds) {
  Scenario scenario;
  scenario.writeFile("movie.win", std::string("element"));
  scenario.useMciTestDevices("win:window+ms=300");
  RunResult run = scenario.run(queueAndPlay("movie.win") +
                               "mark \"playing\"\ndump\nresources\nwait 600\nmark \"end\"\ndump\nresources\n"
                               "sysmenu close\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  EXPECT_TRUE(run.msgboxes().empty()) << run.describe();
  auto playing = run.dumpAfter("playing");
  auto end = run.dumpAfter("end");
  ASSERT_TRUE(playing && end) << run.describe();
  EXPECT_EQ((*playing)["iconic"], true) << run.describe();
  EXPECT_EQ((*end)["iconic"], false) << run.describe();
  EXPECT_EQ(controlText(*end, IDC_STATUS), "Idle");
  std::vector<Json> held = run.all("resources");
  ASSERT_EQ(held.size(), 2u) << run.describe();
  EXPECT_EQ(held[0]["video_windows"], 1) << "the device's display window while it plays";
  EXPECT_EQ(held[1]["video_windows"], 0) << "closed with the device";
  expectNothingHeldAtExit(run);
}

// The entry after a clip fails: its message box must not stand alone on the screen while the
// player stays minimised out of reach, so the player is restored before the box shows.
TEST(ThroughPlayer, AnEntryFailingAfterAClipRestoresThePlayerForItsMessageBox) {
  Scenario scenario;
  const fs::path movie = scenario.writeFile("movie.win", std::string("element"));
  const fs::path broken = scenario.writeFile("broken.qqq", std::string("no device takes this extension"));
  scenario.useMciTestDevices("win:window+ms=300");
  RunResult run = scenario.run(kSkipSplash + "drop " + quoted(movie.string()) + " " + quoted(broken.string()) +
                               "\nwait 100\nmark \"clip\"\ndump\nwait 600\nmark \"failed\"\ndump\nsysmenu close\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  ASSERT_EQ(run.msgboxes().size(), 1u) << run.describe();
  EXPECT_EQ(run.msgboxes()[0]["text"], "Cannot open MCI device");
  auto clip = run.dumpAfter("clip");
  auto failed = run.dumpAfter("failed");
  ASSERT_TRUE(clip && failed) << run.describe();
  EXPECT_EQ((*clip)["iconic"], true) << "minimised behind the clip";
  EXPECT_EQ((*failed)["iconic"], false) << run.describe();
  expectNothingHeldAtExit(run);
}

// A Standard MIDI File of short organ notes, one every 104 ms for about 1.6 s.
Bytes repeatedNotes() {
  Bytes track = {0x00, 0xC0, 19};
  for (int i = 0; i < 16; ++i) {
    uint8_t pitch = static_cast<uint8_t>(60 + (i % 5) * 2);
    track.insert(track.end(), {i == 0 ? uint8_t(0) : uint8_t(5), 0x90, pitch, 100, 15, 0x80, pitch, 0});
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  testdata::SmfWriter file(96);
  file.addRawTrack(track);
  return file.smf();
}

// The longest stretch of 10 ms windows quieter than a twentieth of the loudest window, between
// two loud ones: a pause shows as such a gap.
size_t longestGapMs(const Capture& capture) {
  std::vector<int> peaks;
  for (size_t i = 0; i + 441 <= capture.left.size(); i += 441) {
    int peak = 0;
    for (size_t j = i; j < i + 441; ++j) peak = std::max(peak, std::abs(static_cast<int>(capture.left[j])));
    peaks.push_back(peak);
  }
  int loudest = peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end());
  size_t longest = 0, quiet = 0;
  bool heard = false;
  for (int peak : peaks) {
    if (peak * 20 > loudest) {
      if (heard) longest = std::max(longest, quiet);
      heard = true;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return longest * 10;
}

TEST(ThroughPlayer, MidiPauseContinueAndStopWhilePaused) {
  Scenario scenario;
  scenario.captureAudio(true);
  scenario.writeFile("song.mid", repeatedNotes());
  RunResult run = scenario.run(queueAndPlay("song.mid") + "wait 300\n" + script::click(IDC_PAUSE) +
                               "mark \"paused\"\ndump\nwait 400\n" + script::click(IDC_CONTINUE) +
                               "mark \"continued\"\n"
                               "dump\nwait 300\n" +
                               script::click(IDC_PAUSE) + "wait 100\n" + script::click(IDC_STOP) +
                               "wait 100\nmark \"stopped\"\ndump\n"
                               "resources\nsysmenu close\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  EXPECT_TRUE(run.msgboxes().empty()) << run.describe();
  auto paused = run.dumpAfter("paused");
  auto continued = run.dumpAfter("continued");
  auto stopped = run.dumpAfter("stopped");
  ASSERT_TRUE(paused && continued && stopped) << run.describe();
  EXPECT_TRUE(controlEnabled(*paused, IDC_CONTINUE));
  EXPECT_FALSE(controlEnabled(*continued, IDC_CONTINUE));
  EXPECT_TRUE(controlEnabled(*continued, IDC_PAUSE));
  EXPECT_EQ(controlText(*stopped, IDC_STATUS), "Idle");
  EXPECT_FALSE(controlEnabled(*stopped, IDC_STOP));
  EXPECT_EQ(run.count("mci-open"), 1u);
  EXPECT_EQ(run.count("mci-close"), 1u);
  EXPECT_EQ((*run.last("resources"))["mci_devices"], 0);

  // The pause is a gap in the music: the 400 ms waited, less the notes' release of up to
  // 200 ms (between notes the music is never quiet for 60 ms); and the music goes on after it.
  auto capture = scenario.capture();
  ASSERT_TRUE(capture);
  EXPECT_GE(longestGapMs(*capture), 150u) << "no pause in the music";
  EXPECT_LT(longestGapMs(*capture), 500u);
  expectNothingHeldAtExit(run);
}

}  // namespace
}  // namespace tl::test
