// The formats of the FFmpeg device played through the player: the notifications in order, and
// a capture that matches the ffmpeg tool's decode of the same file.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <vector>

#include "ffmpeg/media_files.h"
#include "player/player_script.h"
#include "support/scenario.h"

namespace tl::test {
namespace {

// The capture is 16-bit like the reference, and both come from the same decoders and resampler:
// a correlation above 0.999 leaves room for the mixer's rounding and nothing else.
TEST(FfmpegThroughPlayer, EachFormatPlaysAsTheFfmpegToolDecodesIt) {
  for (const MediaKind& kind : mediaKinds()) {
    SCOPED_TRACE(kind.name);
    [&] {
      Scenario scenario;
      scenario.captureAudio(true);
      ASSERT_TRUE(makeMediaFile(kind, scenario.drive() / kind.file, 1.0));
      auto reference = referenceDecode(scenario.drive() / kind.file);
      ASSERT_TRUE(reference && !reference->empty());

      RunResult run = scenario.run(kSkipSplash + script::focus(IDC_FILENAME) + "type " + quoted(kind.file) +
                                   "\nkey ENTER\n" + script::click(IDC_PLAY) + "wait 1500\nresources\nsysmenu close\n");
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      EXPECT_TRUE(run.msgboxes().empty()) << run.describe();
      auto opened = run.first("mci-open");
      ASSERT_TRUE(opened) << run.describe();
      EXPECT_EQ((*opened)["device"], "ffmpeg");

      // Open, play, one successful notification, close: in that order.
      std::vector<std::string> order;
      for (const Json& event : run.events) {
        std::string name = event["event"];
        if (name == "mci-open" || name == "mci-close") order.push_back(name);
        if (name == "mci-notify") order.push_back("notify " + std::to_string(event["flags"].get<int>()));
        if (name == "mci-command" && event["command"] == "MCI_PLAY") order.push_back("play");
      }
      EXPECT_EQ(order, (std::vector<std::string>{"mci-open", "play", "notify " + std::to_string(MCI_NOTIFY_SUCCESSFUL),
                                                 "mci-close"}))
          << run.describe();
      auto held = run.last("resources");
      ASSERT_TRUE(held);
      EXPECT_EQ((*held)["mci_devices"], 0);

      auto capture = scenario.capture();
      ASSERT_TRUE(capture);
      std::vector<int16_t> played;
      for (size_t i = 0; i < capture->left.size(); ++i)
        played.insert(played.end(), {capture->left[i], capture->right[i]});
      EXPECT_GT(bestCorrelation(played, *reference), 0.999);
    }();
  }
}

}  // namespace
}  // namespace tl::test
