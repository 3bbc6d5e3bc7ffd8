// The picture worker's queue: it holds a few pictures, and never more bytes of them than its cap
// (one picture alone may be larger), so a clip of large pictures cannot swell the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "host/ffmpeg/background_video.h"

namespace tl::test {
namespace {

using host::ffmpeg::BackgroundVideoDecoder;
using host::ffmpeg::DecodedPicture;

// Pictures of a set size, one every 100 ms without end, a key frame each second; notes the bytes
// of pictures alive each time the worker asks for the next one.
class SizedPictures final : public host::ffmpeg::VideoDecoder {
 public:
  struct Tally {
    std::atomic<size_t> alive{0};
    std::atomic<size_t> mostAliveWhenAsked{0};
  };

  SizedPictures(size_t pictureBytes, Tally& tally) : pictureBytes_(pictureBytes), tally_(tally) {}
  int width() const override { return 64; }
  int height() const override { return 48; }
  int64_t durationMs() const override { return 0; }
  bool failed() const override { return false; }

  std::unique_ptr<DecodedPicture> next() override {
    const size_t alive = tally_.alive.load();
    tally_.mostAliveWhenAsked.store(std::max(tally_.mostAliveWhenAsked.load(), alive));
    return std::make_unique<Picture>(pictureBytes_, 100 * made_++, tally_);
  }
  // Back to the key frame at or before `ms`, as a container does.
  bool seek(int64_t ms) override {
    made_ = ms / 1000 * 10;
    return true;
  }
  bool canSeek() const override { return true; }

 private:
  class Picture final : public DecodedPicture {
   public:
    Picture(size_t bytes, int64_t ptsMs, Tally& tally) : bytes_(bytes), ptsMs_(ptsMs), tally_(tally) {
      tally_.alive += bytes_;
    }
    ~Picture() override { tally_.alive -= bytes_; }
    int64_t ptsMs() const override { return ptsMs_; }
    bool toRgb(int, int, uint32_t*, ptrdiff_t) const override { return true; }
    size_t bytes() const override { return bytes_; }

   private:
    const size_t bytes_;
    const int64_t ptsMs_;
    Tally& tally_;
  };

  const size_t pictureBytes_;
  int64_t made_ = 0;
  Tally& tally_;
};

// The bytes alive when the worker decodes another picture are those queued and at most one the
// reader holds.
TEST(BackgroundVideo, QueuedPicturesStayWithinTheByteCapOrOnePicture) {
  constexpr size_t kCap = BackgroundVideoDecoder::kMaxQueuedBytes;
  struct Case {
    const char* name;
    size_t pictureBytes;
    size_t mostAlive;  // pictures alive at most when the worker decodes another
  } cases[] = {
      {"small pictures: the count caps", 1 << 20, 4},
      {"pictures of 60% of the cap: one queued", kCap * 3 / 5, 2},
      {"a picture above the cap: none queued", kCap * 3 / 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SizedPictures::Tally tally;
    {
      BackgroundVideoDecoder pictures(std::make_unique<SizedPictures>(c.pictureBytes, tally));
      // Waiting for each picture in turn lets the worker fill the queue before every take.
      for (int64_t clockMs = 0; clockMs <= 1000; clockMs += 100) {
        auto picture = pictures.takeDue(clockMs, true);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->ptsMs(), clockMs);
      }
    }
    EXPECT_LE(tally.mostAliveWhenAsked.load(), c.mostAlive * c.pictureBytes);
    EXPECT_EQ(tally.alive.load(), 0u);
  }
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

// A seek drops every queued picture at once and the next picture taken is the one on the screen
// at the new place, though the decoder went back to a key frame before it; forward and back.
TEST(BackgroundVideo, AfterASeekTheNextPictureIsTheOneAtThePlace) {
  SizedPictures::Tally tally;
  BackgroundVideoDecoder pictures(std::make_unique<SizedPictures>(1000, tally));
  for (int64_t clockMs = 0; clockMs <= 300; clockMs += 100) ASSERT_TRUE(pictures.takeDue(clockMs, true));
  struct Case {
    int64_t placeMs;
    int64_t shownMs;  // the picture on the screen there
  } cases[] = {{2550, 2500}, {2600, 2600}, {100, 100}, {4999, 4900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placeMs);
    ASSERT_TRUE(pictures.seek(c.placeMs));
    size_t passedOver = 99;
    auto picture = pictures.takeDue(c.placeMs, true, &passedOver);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->ptsMs(), c.shownMs);
    EXPECT_EQ(passedOver, 0u) << "pictures before the place were queued";
    picture = pictures.takeDue(c.shownMs + 100, true);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->ptsMs(), c.shownMs + 100) << "the pictures go on from there";
  }
}

}  // namespace
}  // namespace tl::test
