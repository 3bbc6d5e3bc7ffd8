// What the listener has yet to hear of the mix: the output's last report, less what the card has
// played of its period since.
#include <gtest/gtest.h>

#include "audio/output_delay.h"

namespace tl::audio {
namespace {

TEST(OutputDelay, TheCardPlaysThroughItsPeriodAndNoFurther) {
  const OutputDelayReport report{4096, 1024, 0};
  struct Case {
    uint32_t elapsedUs;
    uint32_t unheard;
  } cases[] = {
      {0, 4096},
      {10000, 4096 - 441},      // 10 ms at 44,100 frames a second
      {23219, 4096 - 1023},     // just short of the period
      {100000, 4096 - 1024},    // the next report is late: no more than the period has played
      {0xFFFFFFFFu, 4096 - 1024},
  };
  for (const Case& c : cases) EXPECT_EQ(unheardFramesAfter(report, c.elapsedUs), c.unheard) << c.elapsedUs;
  EXPECT_EQ(unheardFramesAfter(OutputDelayReport{300, 1024, 0}, 100000), 0u) << "never below nothing";
}

TEST(OutputDelay, NothingLagsUntilAReportAndAfterTheOutputCloses) {
  clearOutputDelay();
  EXPECT_EQ(outputDelayFrames(), 0u);
  reportOutputDelay(3072, 1024);
  const uint32_t now = outputDelayFrames();
  EXPECT_LE(now, 3072u);
  EXPECT_GE(now, 2048u);
  clearOutputDelay();
  EXPECT_EQ(outputDelayFrames(), 0u);
}

}  // namespace
}  // namespace tl::audio
