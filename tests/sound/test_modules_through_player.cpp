// Tracker modules played through the player: the MCI conversation in order, and a capture that
// sounds as libopenmpt's own render of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "player/player_script.h"
#include "support/builders/module.h"
#include "support/module_reference.h"
#include "support/scenario.h"

namespace tl::test {
namespace {

std::string queueAndPlay(const std::string& name) {
  return kSkipSplash + script::focus(IDC_FILENAME) + "type " + quoted(name) + "\nkey ENTER\n" + script::click(IDC_PLAY);
}

// The MCI commands (with the status item asked for) and notifications of a run, in order.
std::vector<std::string> mciConversation(const RunResult& run) {
  std::vector<std::string> said;
  for (const Json& event : run.events) {
    if (event["event"] == "mci-command") {
      std::string line = event["command"].get<std::string>();
      if (event.contains("item")) line += " " + std::to_string(event["item"].get<int>());
      if (event["result"] != 0) line += " failed";
      said.push_back(line);
    } else if (event["event"] == "mci-notify") {
      said.push_back("notify " + std::to_string(event["flags"].get<int>()));
    }
  }
  return said;
}

// The best correlation of the reference with the capture, whose first loud frame is aligned
// with the reference's give or take a few frames.
double bestCorrelation(const Capture& capture, const std::vector<float>& reference) {
  std::vector<int16_t> interleaved;
  for (size_t i = 0; i < capture.left.size(); ++i) {
    interleaved.push_back(capture.left[i]);
    interleaved.push_back(capture.right[i]);
  }
  auto firstLoud = [](const auto& samples, double loud) {
    for (size_t i = 0; i < samples.size(); ++i)
      if (std::abs(double(samples[i])) > loud) return long(i / 2);
    return -1L;
  };
  long capturedStart = firstLoud(interleaved, 0.05 * 32768), referenceStart = firstLoud(reference, 0.05);
  double best = -1;
  for (long lag = -8; lag <= 8 && capturedStart >= 0 && referenceStart >= 0; ++lag)
    best = std::max(best, correlationAt(interleaved, capturedStart - referenceStart + lag, reference, 1.0 / 32768));
  return best;
}

// The capture's 16-bit rounding is all that separates the two renders: the correlation must be
// above 0.9999 (it is 1 to eight places here).
TEST(ModulesThroughPlayer, EachFormatPlaysOnceAndSoundsAsLibopenmptRendersIt) {
  struct Format {
    const char* name;
    testdata::Bytes (*write)(const testdata::ModuleSong&);
  } formats[] = {{"tune.mod", testdata::modFile},
                 {"tune.xm", testdata::xmFile},
                 {"tune.s3m", testdata::s3mFile},
                 {"tune.it", testdata::itFile}};
  testdata::ModuleSong song = testdata::sawtoothTune();
  song.loopsBack = true;  // and still played once
  for (const Format& format : formats) {
    SCOPED_TRACE(format.name);
    [&] {
      Scenario scenario;
      scenario.captureAudio(true);
      fs::path file = scenario.writeFile(format.name, format.write(song));
      auto reference = renderWithOpenmpt123(file);
      ASSERT_FALSE(reference.empty());

      RunResult run = scenario.run(queueAndPlay(format.name) + "wait 4000\nresources\nsysmenu close\n");
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      EXPECT_TRUE(run.msgboxes().empty()) << run.describe();
      auto opened = run.first("mci-open");
      ASSERT_TRUE(opened) << run.describe();
      EXPECT_EQ((*opened)["device"], "module");
      std::vector<std::string> expected = {"MCI_OPEN", "MCI_STATUS 16387", "MCI_PLAY", "MCI_STATUS 16387",
                                           "notify 1", "MCI_STATUS 4",     "MCI_CLOSE"};
      EXPECT_EQ(mciConversation(run), expected) << run.describe();
      EXPECT_EQ((*run.last("resources"))["mci_devices"], 0);
      auto exit = run.exitEvent();
      ASSERT_TRUE(exit);
      EXPECT_EQ((*exit)["mci_devices"], 0);

      auto capture = scenario.capture();
      ASSERT_TRUE(capture);
      EXPECT_GT(bestCorrelation(*capture, reference), 0.9999);
      // Once through: what follows the song in four seconds of capture is silence.
      size_t loud = 0;
      for (int16_t sample : capture->left) loud += std::abs(sample) > 100;
      EXPECT_LT(loud, reference.size() / 2);
    }();
  }
}

// The longest run of 10 ms windows of the capture's left side that are silent between two
// that are not: the sawtooth notes sustain, so only a pause is silent.
size_t longestSilenceMs(const Capture& capture) {
  size_t longest = 0, silent = 0;
  bool heard = false;
  for (size_t i = 0; i + 441 <= capture.left.size(); i += 441) {
    bool quiet = std::all_of(capture.left.begin() + long(i), capture.left.begin() + long(i + 441),
                             [](int16_t sample) { return std::abs(sample) < 8; });
    if (!quiet) {
      if (heard) longest = std::max(longest, silent);
      heard = true;
      silent = 0;
    } else {
      ++silent;
    }
  }
  return longest * 10;
}

TEST(ModulesThroughPlayer, PauseContinueAndStopWhilePaused) {
  Scenario scenario;
  scenario.captureAudio(true);
  scenario.writeFile("tune.xm", testdata::xmFile(testdata::sawtoothTune()));
  RunResult run =
      scenario.run(queueAndPlay("tune.xm") + "wait 500\n" + script::click(IDC_PAUSE) + "wait 400\n" +
                   script::click(IDC_CONTINUE) + "wait 300\n" + script::click(IDC_PAUSE) + "wait 100\n" +
                   script::click(IDC_STOP) + "wait 100\nmark \"stopped\"\ndump\nresources\nsysmenu close\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  EXPECT_TRUE(run.msgboxes().empty()) << run.describe();
  // The player asks for the mode at every notification; those questions are left out here.
  std::vector<std::string> said = mciConversation(run);
  said.erase(std::remove_if(said.begin(), said.end(),
                            [](const std::string& line) { return line.starts_with("MCI_STATUS 4"); }),
             said.end());
  std::vector<std::string> expected = {
      "MCI_OPEN", "MCI_STATUS 16387", "MCI_PLAY",  "MCI_STATUS 16387",
      "notify 2", "notify 1",         "MCI_PAUSE",  // the play superseded by the pause, which is done
      "MCI_PLAY", "notify 2",         "notify 1",  "MCI_PAUSE",
      "notify 4", "notify 1",         "MCI_STOP",  // the paused play aborted, the stop done
      "MCI_CLOSE"};
  EXPECT_EQ(said, expected) << run.describe();
  auto stopped = run.dumpAfter("stopped");
  ASSERT_TRUE(stopped);
  EXPECT_EQ(controlText(*stopped, IDC_STATUS), "Idle");
  EXPECT_EQ((*run.last("resources"))["mci_devices"], 0);

  auto capture = scenario.capture();
  ASSERT_TRUE(capture);
  EXPECT_NEAR(double(longestSilenceMs(*capture)), 400.0, 20.0) << "the pause, and no other gap";
}

}  // namespace
}  // namespace tl::test
