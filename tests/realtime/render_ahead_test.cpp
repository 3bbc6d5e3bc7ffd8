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
#include "audio/frame_feed.h"
#include "audio/render_ahead.h"
#include "mmsystem/mci_stream.h"
#include "runtime/clock.h"

namespace tl::test {
namespace {

// `total` frames whose left sample counts frames and whose right one is its negative. Its play
// ends after `playFrames` of them (all by default), broken off when `breaks`.
class CountingSource final : public audio::FrameSource {
 public:
  explicit CountingSource(size_t total, std::atomic<size_t>* made = nullptr, size_t playFrames = SIZE_MAX,
                          bool breaks = false)
      : total_(total), playFrames_(std::min(playFrames, total)), breaks_(breaks), made_(made) {}

  size_t read(float* stereo, size_t frames) override {
    const size_t count = std::min(frames, total_ - next_);
    for (size_t i = 0; i < count; ++i, ++next_) {
      stereo[2 * i] = float(next_);
      stereo[2 * i + 1] = -float(next_);
    }
    if (made_) *made_ = next_;
    return count;
  }
  bool finished() override { return next_ == total_; }
  bool failed() const override { return breaks_ && next_ >= playFrames_; }
  uint64_t lengthFrames() const override { return total_; }
  bool playEnded() override { return next_ >= playFrames_; }
  bool seek(uint64_t frame) override {
    if (held_) held_->wait(true);  // a decoder busy in its library
    if (frame > total_) return false;
    next_ = size_t(frame);
    return true;
  }
  bool canSeek() const override { return true; }
  // Each seek waits while `*held` is true.
  void holdSeeks(std::atomic<bool>* held) { held_ = held; }

 private:
  std::atomic<bool>* held_ = nullptr;
  const size_t total_, playFrames_;
  const bool breaks_;
  std::atomic<size_t>* made_;
  size_t next_ = 0;
};

struct ReadCase {
  size_t totalFrames;
  size_t readFrames;
};

class RenderAheadReads : public ::testing::TestWithParam<ReadCase> {};

// The ring wraps many times over; the reader takes sizes that do not divide the chunks.
TEST_P(RenderAheadReads, EveryFrameArrivesOnceAndInOrderAndTheEndComesWithTheLast) {
  const auto [total, step] = GetParam();
  audio::RenderAhead ahead(std::make_unique<CountingSource>(total));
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
  audio::RenderAhead ahead(std::make_unique<CountingSource>(10 * audio::RenderAhead::kRingFrames, &made));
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

struct FeedCase {
  const char* name;
  bool ahead;
  size_t total, playFrames;
  bool breaks;
};

// Both feeds give the frames, the frame where the play ended and the source's verdict there,
// which the source itself may have dropped by then (a worker lets it go at the end).
TEST(FrameFeeds, KeepWhereThePlayEndedAndTheVerdictThere) {
  const FeedCase cases[] = {
      {"ahead, to the end", true, 10000, SIZE_MAX, false},
      {"ahead, broken off", true, 10000, SIZE_MAX, true},
      {"ahead, a tail after the play", true, 20000, 3 * audio::RenderAhead::kChunkFrames, true},
      {"ahead, nothing", true, 0, SIZE_MAX, false},
      {"in pass, to the end", false, 10000, SIZE_MAX, false},
      {"in pass, broken off", false, 10000, SIZE_MAX, true},
      {"in pass, a tail after the play", false, 20000, 3 * audio::RenderAhead::kChunkFrames, true},
      {"in pass, nothing", false, 0, SIZE_MAX, false},
  };
  for (const FeedCase& row : cases) {
    SCOPED_TRACE(row.name);
    auto feed = audio::feedFor(std::make_unique<CountingSource>(row.total, nullptr, row.playFrames, row.breaks),
                               row.ahead);
    EXPECT_EQ(feed->lengthFrames(), row.total);
    // Reads of a size that divides the worker's chunks: both feeds see the play's end at once.
    constexpr size_t kRead = 1024;
    std::vector<float> mix(kRead * audio::kMixChannels);
    size_t taken = 0;
    while (!feed->finished()) {
      if (auto* ahead = dynamic_cast<audio::RenderAhead*>(feed.get())) ahead->waitUntilReady(kRead);
      std::fill(mix.begin(), mix.end(), 0.0f);
      const size_t got = feed->mixInto(mix.data(), kRead);
      for (size_t i = 0; i < got; ++i) EXPECT_EQ(mix[2 * i], float(taken + i));
      taken += got;
    }
    EXPECT_EQ(taken, row.total);
    EXPECT_EQ(feed->playEndFrame(), std::min(row.playFrames, row.total));
    EXPECT_EQ(feed->failed(), row.breaks);
  }
}

// A stream whose play ends before its last frame (a synthesizer's release tail): the play ends
// with the pass that takes the play's last frame, and the rest sounds on until a halt.
TEST(StreamRenderer, EndsThePlayWithItsLastFrameAndSoundsOnUntilHalted) {
  constexpr size_t kRead = 1024, kPlay = 3 * audio::RenderAhead::kChunkFrames, kTotal = kPlay + 2 * kRead;
  for (const bool ahead : {true, false}) {
    SCOPED_TRACE(ahead ? "ahead" : "in pass");
    auto feed = audio::feedFor(std::make_unique<CountingSource>(kTotal, nullptr, kPlay), ahead);
    auto* worker = dynamic_cast<audio::RenderAhead*>(feed.get());
    static constexpr mmsystem::StreamTraits kTraits{.answersTime = true, .endsOnStart = true};
    mmsystem::StreamRenderer renderer(std::move(feed), kTraits);
    std::vector<float> mix(kRead * audio::kMixChannels);
    auto pass = [&] {
      if (worker) worker->waitUntilReady(kRead);
      std::fill(mix.begin(), mix.end(), -1.0f);
      const uint64_t before = renderer.framesTaken();
      renderer.render(mix.data(), kRead);
      return renderer.framesTaken() - before;
    };
    EXPECT_EQ(pass(), 0u) << "nothing is taken before a play";
    ASSERT_EQ(renderer.start(), 0u);
    for (size_t taken = 0; taken < kPlay; taken += kRead) {
      EXPECT_TRUE(renderer.playing()) << "at frame " << taken;
      EXPECT_EQ(pass(), kRead);
    }
    EXPECT_FALSE(renderer.playing());
    EXPECT_TRUE(renderer.atEnd());
    EXPECT_EQ(pass(), kRead) << "the tail sounds on after the play's end";
    EXPECT_EQ(mix[0], float(kPlay) - 1.0f);
    renderer.halt();
    EXPECT_EQ(pass(), 0u) << "a halt stops the tail";
    DWORD position = 0;
    EXPECT_EQ(renderer.statusItem(MCI_STATUS_POSITION, position), 0u);
    EXPECT_EQ(position, DWORD((kPlay + kRead) * 1000 / audio::kMixRateHz));
    EXPECT_EQ(renderer.start(), 0u);
    EXPECT_FALSE(renderer.playing()) << "a play at the end ends at once";
  }
}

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


// A seek drops what the feed read ahead: the next frame mixed is the one sought, forward and
// back, and the end is counted from there; a play read to its end (the worker done) goes back too.
TEST(FeedSeek, TheNextFrameMixedIsTheOneSoughtAndTheEndFollowsFromThere) {
  constexpr size_t kTotal = 100000;
  for (bool ahead : {true, false}) {
    SCOPED_TRACE(ahead ? "read ahead" : "read in the pass");
    auto feed = audio::feedFor(std::make_unique<CountingSource>(kTotal), ahead);
    auto* worker = dynamic_cast<audio::RenderAhead*>(feed.get());
    ASSERT_TRUE(feed->canSeek());
    ASSERT_TRUE(feed->start());
    std::vector<float> mix(2 * 1000);
    auto mixFirst = [&] {
      if (worker) worker->waitUntilReady(1000);
      std::fill(mix.begin(), mix.end(), 0.0f);
      return feed->mixInto(mix.data(), 1000) > 0 ? mix[0] : -1.0f;
    };
    EXPECT_EQ(mixFirst(), 0.0f);
    for (size_t frame : {size_t(30000), size_t(5), size_t(kTotal - 50000)}) {
      ASSERT_TRUE(feed->seek(frame));
      EXPECT_EQ(feed->framesMixed(), frame);
      EXPECT_EQ(feed->playEndFrame(), audio::FrameFeed::kUnknown);
      EXPECT_EQ(mixFirst(), float(frame));
      EXPECT_EQ(mix[2 * 999], float(frame + 999));
      EXPECT_EQ(feed->framesMixed(), frame + 1000);
    }
    while (!feed->finished()) mixFirst();
    EXPECT_EQ(feed->playEndFrame(), kTotal);
    EXPECT_FALSE(feed->failed());
    ASSERT_TRUE(feed->seek(10));
    EXPECT_FALSE(feed->finished());
    EXPECT_EQ(mixFirst(), 10.0f);
    EXPECT_EQ(feed->playEndFrame(), audio::FrameFeed::kUnknown);
  }
}

// The audio side never waits for a seek: while the worker is busy seeking (its decoder held in
// the library), the seek has returned, the mixes take nothing of the old place, and the play has
// not ended; once the decoder answers, the frames come from the new place.
TEST(FeedSeek, TheReaderNeverWaitsForTheWorkerToSeek) {
  constexpr size_t kTotal = 4 * audio::RenderAhead::kRingFrames;
  std::atomic<bool> held = true;
  auto source = std::make_unique<CountingSource>(kTotal);
  source->holdSeeks(&held);
  audio::RenderAhead ahead(std::move(source));
  ASSERT_TRUE(ahead.start());
  ahead.waitUntilReady(audio::RenderAhead::kRingFrames);
  std::vector<float> mix(2 * 512);
  ASSERT_TRUE(ahead.seek(kTotal - 700));
  for (int pass = 0; pass < 50; ++pass) {
    std::fill(mix.begin(), mix.end(), 0.0f);
    ASSERT_EQ(ahead.mixInto(mix.data(), 512), 0u) << "a frame of the old place was mixed";
    ASSERT_TRUE(std::all_of(mix.begin(), mix.end(), [](float s) { return s == 0.0f; }));
    ASSERT_FALSE(ahead.finished());
    ASSERT_EQ(ahead.framesMixed(), kTotal - 700);
  }
  held = false;
  held.notify_all();
  ahead.waitUntilReady(512);
  ASSERT_EQ(ahead.mixInto(mix.data(), 512), 512u);
  EXPECT_EQ(mix[0], float(kTotal - 700));
  ahead.waitUntilReady(512);
  EXPECT_EQ(ahead.mixInto(mix.data(), 512), 188u);
  EXPECT_TRUE(ahead.finished());
  EXPECT_EQ(ahead.playEndFrame(), kTotal);
}

}  // namespace
}  // namespace tl::test
