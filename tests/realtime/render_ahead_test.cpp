// The worker's ring and the completion queue: every frame and every completion arrives exactly
// once and in order, whatever sizes the reader takes, and nothing waits or is lost at the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_mixer.h"
#include "audio/completions.h"
#include "audio/render_ahead.h"
#include "runtime/clock.h"

namespace tl::test {
namespace {

// A maker of `total` frames whose left sample counts frames and whose right one is its negative.
audio::RenderAhead::Make countingMaker(size_t total, std::atomic<size_t>* made = nullptr) {
  return [total, made, next = size_t(0)](float* stereo, size_t frames, bool& ended) mutable {
    const size_t count = std::min(frames, total - next);
    for (size_t i = 0; i < count; ++i, ++next) {
      stereo[2 * i] = float(next);
      stereo[2 * i + 1] = -float(next);
    }
    ended = next == total;
    if (made) *made = next;
    return count;
  };
}

struct ReadCase {
  size_t totalFrames;
  size_t readFrames;
};

class RenderAheadReads : public ::testing::TestWithParam<ReadCase> {};

// The ring wraps many times over; the reader takes sizes that do not divide the chunks.
TEST_P(RenderAheadReads, EveryFrameArrivesOnceAndInOrderAndTheEndComesWithTheLast) {
  const auto [total, step] = GetParam();
  audio::RenderAhead ahead(countingMaker(total));
  std::vector<float> mix(step * audio::kMixChannels);
  size_t next = 0;
  while (next < total) {
    ASSERT_FALSE(ahead.finished()) << "at frame " << next;
    ahead.waitUntilReady(step);
    std::fill(mix.begin(), mix.end(), 0.5f);  // mixInto adds to what is there
    const size_t got = ahead.mixInto(mix.data(), step);
    ASSERT_EQ(got, std::min(step, total - next));
    for (size_t i = 0; i < got; ++i, ++next) {
      ASSERT_EQ(mix[2 * i], float(next) + 0.5f);
      ASSERT_EQ(mix[2 * i + 1], 0.5f - float(next));
    }
    for (size_t i = got * 2; i < mix.size(); ++i) ASSERT_EQ(mix[i], 0.5f) << "past the end";
  }
  ahead.waitUntilReady(1);  // the end is marked just after the last frames are in the ring
  EXPECT_TRUE(ahead.finished());
  EXPECT_EQ(ahead.mixInto(mix.data(), step), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderAheadReads,
                         ::testing::Values(ReadCase{0, 512}, ReadCase{1, 512}, ReadCase{2048, 2048},
                                           ReadCase{100000, 441}, ReadCase{70001, 4099}, ReadCase{40000, 1}),
                         [](const auto& row) {
                           return std::to_string(row.param.totalFrames) + "_frames_by_" +
                                  std::to_string(row.param.readFrames);
                         });

// The ids of this process's threads.
std::set<std::string> threadIds() {
  std::set<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(entry.path().filename().string());
  return ids;
}

// Waits until thread `id` of this process blocks (state S), false if it does not within ten seconds.
bool waitUntilBlocked(const std::string& id) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < limit) {
    std::ifstream stat("/proc/self/task/" + id + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the command name, which ends at the last parenthesis.
    const size_t end = line.rfind(')');
    if (end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(RenderAhead, TheWorkerStopsAFullRingAheadAndGoesOnAsTheReaderTakes) {
  std::thread([] {}).join();  // a sanitizer starts its helper thread with the first thread
  const std::set<std::string> before = threadIds();
  std::atomic<size_t> made = 0;
  audio::RenderAhead ahead(countingMaker(10 * audio::RenderAhead::kRingFrames, &made));
  std::vector<std::string> started;
  std::ranges::set_difference(threadIds(), before, std::back_inserter(started));
  ASSERT_EQ(started.size(), 1u) << "the worker is the one thread started";
  ahead.waitUntilReady(audio::RenderAhead::kRingFrames);
  // A worker that went on making would do so before it blocks waiting for room.
  ASSERT_TRUE(waitUntilBlocked(started[0]));
  EXPECT_EQ(made.load(), audio::RenderAhead::kRingFrames);
  std::vector<float> mix(audio::RenderAhead::kChunkFrames * audio::kMixChannels);
  ahead.mixInto(mix.data(), audio::RenderAhead::kChunkFrames);
  ahead.waitUntilReady(audio::RenderAhead::kRingFrames);
  ASSERT_TRUE(waitUntilBlocked(started[0]));
  EXPECT_EQ(made.load(), audio::RenderAhead::kRingFrames + audio::RenderAhead::kChunkFrames);
}  // the destructor stops a worker that waits for room

TEST(RenderAhead, ARingHoldsMoreThanAQuarterSecondBesideTheChunkInMaking) {
  EXPECT_GE((audio::RenderAhead::kRingFrames - audio::RenderAhead::kChunkFrames) * 1000 / audio::kMixRateHz, 250u);
}

int gDelivered = 0;
std::vector<intptr_t> gOrder;
void recordDelivery(const audio::Completion& completion) {
  ++gDelivered;
  gOrder.push_back(completion.lParam);
}

class Completions : public ::testing::Test {
 protected:
  void SetUp() override {
    audio::dropCompletions();
    gDelivered = 0;
    gOrder.clear();
  }
  void TearDown() override {
    audio::dropCompletions();
    runtime::resetClock(true);
  }
};

TEST_F(Completions, OnTheVirtualClockACompletionIsDeliveredAtOnce) {
  runtime::resetClock(true);
  audio::raiseCompletion({&recordDelivery, 0, 0, 0, 7});
  EXPECT_EQ(gOrder, std::vector<intptr_t>{7});
  EXPECT_FALSE(audio::takeCompletionSignal());
}

// In real time the audio thread only queues; the reader delivers in order, once, and even a queue
// overrun loses nothing (the extra ones are delivered at once).
TEST_F(Completions, InRealTimeTheReaderDeliversEveryOneOnceInOrder) {
  runtime::resetClock(false);
  const size_t raised = audio::kCompletionCapacity + 3;
  std::thread audioSide([&] {
    for (size_t i = 0; i < raised; ++i) audio::raiseCompletion({&recordDelivery, 0, 0, 0, intptr_t(i)});
  });
  audioSide.join();
  EXPECT_EQ(gDelivered, 3);  // the overrun
  EXPECT_TRUE(audio::takeCompletionSignal());
  EXPECT_FALSE(audio::takeCompletionSignal());
  audio::deliverCompletions();
  ASSERT_EQ(gOrder.size(), raised);
  for (size_t i = 0; i < audio::kCompletionCapacity; ++i) ASSERT_EQ(gOrder[3 + i], intptr_t(i));
  audio::deliverCompletions();
  EXPECT_EQ(gOrder.size(), raised);
}

}  // namespace
}  // namespace tl::test
