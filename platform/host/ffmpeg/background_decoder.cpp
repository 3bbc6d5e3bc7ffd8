/*
 * Decodes sound ahead on a worker thread into a ring of stereo frames that one writer fills and
 * one reader drains without locks. The worker reads 4096-frame chunks from the AudioDecoder
 * whenever the ring has room for a whole chunk, and otherwise sleeps on spaceMade_, which each
 * read that frees room bumps. framesMade_ is bumped after every chunk, so waitUntilReady can block
 * until enough frames are queued or the stream has ended. A short chunk marks the end, records
 * whether the decoder failed and ends the worker.
 */
#include "host/ffmpeg/background_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace tl::host::ffmpeg {
namespace {
constexpr size_t kDecodeChunkFrames = 4096;
}

// The capacity is rounded up to a power of two, at least 2, so that a position wraps with mask_:
// 5000 frames become 8192 frames, 16384 floats, mask_ 8191.
StereoFrameRing::StereoFrameRing(size_t capacityFrames)
    : samples_(std::bit_ceil(std::max<size_t>(capacityFrames, 2)) * 2), mask_(samples_.size() / 2 - 1) {}

size_t StereoFrameRing::readyFrames() const {
  // written_ and taken_ are running totals that are never wrapped; their difference is the frames
  // ready, never more than the capacity.
  return size_t(written_.load(std::memory_order_acquire) - taken_.load(std::memory_order_acquire));
}

size_t StereoFrameRing::freeFrames() const { return mask_ + 1 - readyFrames(); }

size_t StereoFrameRing::write(const float* stereo, size_t frames) {
  uint64_t at = written_.load(std::memory_order_relaxed);
  // At most the free room is written, and the count says how much; decodeAhead only writes when a
  // whole chunk fits, so it loses nothing.
  size_t count = std::min(frames, mask_ + 1 - size_t(at - taken_.load(std::memory_order_acquire)));
  for (size_t done = 0; done < count;) {
    size_t slot = size_t((at + done) & mask_);
    // A copy that reaches the buffer's end is split: 5 frames from slot 8190 go as 2, then 3 from
    // slot 0.
    size_t run = std::min(count - done, mask_ + 1 - slot);
    std::memcpy(samples_.data() + slot * 2, stereo + done * 2, run * 2 * sizeof(float));
    done += run;
  }
  // Published with release only after the copy, so a reader that acquires the new total also sees
  // the samples.
  written_.store(at + count, std::memory_order_release);
  return count;
}

size_t StereoFrameRing::read(float* stereo, size_t frames) {
  uint64_t at = taken_.load(std::memory_order_relaxed);
  size_t count = std::min(frames, size_t(written_.load(std::memory_order_acquire) - at));
  for (size_t done = 0; done < count;) {
    size_t slot = size_t((at + done) & mask_);
    size_t run = std::min(count - done, mask_ + 1 - slot);
    std::memcpy(stereo + done * 2, samples_.data() + slot * 2, run * 2 * sizeof(float));
    done += run;
  }
  taken_.store(at + count, std::memory_order_release);
  return count;
}

BackgroundDecoder::BackgroundDecoder(std::unique_ptr<AudioDecoder> decoder, size_t ringFrames)
    : decoder_(std::move(decoder)),
      announcedFrames_(decoder_->announcedFrames()),
      ring_(std::max(ringFrames, kDecodeChunkFrames)) {
  worker_ = std::thread([this] { decodeAhead(); });
}

BackgroundDecoder::~BackgroundDecoder() {
  // The flag is set before the bump, so the woken worker leaves its wait and sees it; join then
  // waits until the decoder has been freed on the worker.
  stopping_.store(true, std::memory_order_release);
  spaceMade_.fetch_add(1, std::memory_order_release);
  spaceMade_.notify_one();
  worker_.join();
}

void BackgroundDecoder::decodeAhead() {
  std::vector<float> chunk(kDecodeChunkFrames * 2);
  while (!stopping_.load(std::memory_order_acquire)) {
    uint32_t seen = spaceMade_.load(std::memory_order_acquire);
    if (ring_.freeFrames() < kDecodeChunkFrames) {
      // seen is loaded before the room check, so a read that frees room between the check and the
      // wait still changes the value and the wait returns.
      spaceMade_.wait(seen, std::memory_order_acquire);
      continue;
    }
    size_t got = decoder_->read(chunk.data(), kDecodeChunkFrames);
    ring_.write(chunk.data(), got);
    if (got < kDecodeChunkFrames) {
      // failed_ is stored before ended_, so whoever sees ended_ with acquire also sees failed_.
      failed_.store(decoder_->failed(), std::memory_order_release);
      ended_.store(true, std::memory_order_release);
    }
    framesMade_.fetch_add(1, std::memory_order_release);
    framesMade_.notify_all();
    if (got < kDecodeChunkFrames) break;
  }
  // The libraries' state goes with the thread that used it, not with the audio thread's last call.
  decoder_.reset();
}

size_t BackgroundDecoder::read(float* stereo, size_t frames) {
  size_t got = ring_.read(stereo, frames);
  if (got > 0) {
    spaceMade_.fetch_add(1, std::memory_order_release);
    spaceMade_.notify_one();
  }
  return got;
}

void BackgroundDecoder::waitUntilReady(size_t frames) {
  // Capped at the capacity, since the ring can never hold more and the wait would not end.
  frames = std::min(frames, ring_.capacityFrames());
  for (;;) {
    uint32_t seen = framesMade_.load(std::memory_order_acquire);
    if (ring_.readyFrames() >= frames || ended_.load(std::memory_order_acquire)) return;
    framesMade_.wait(seen, std::memory_order_acquire);
  }
}

// ended_ alone is not enough: frames still in the ring have yet to be read.
bool BackgroundDecoder::finished() const { return ended_.load(std::memory_order_acquire) && ring_.readyFrames() == 0; }

}  // namespace tl::host::ffmpeg
