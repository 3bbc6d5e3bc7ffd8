/*
 * Streams a decoded sound, looped, into the mixer from a start frame. render either adds decoded
 * frames straight into the mix at the mixer's rate or lets a Resampler draw them through pull.
 * pull wraps at the loop end and pads with silence past the total; position then follows the
 * resampler's clock instead of pulled_.
 */
#include "mapper_stream.h"

#include <algorithm>
#include <limits>

#include "audio/audio_mixer.h"

namespace tl::mmsystem {

BlockStream::BlockStream(const WaveFormatInfo& format, const uint8_t* data, uint64_t bytes, uint64_t loops,
                         uint64_t start)
    : decoder_(format, data, bytes) {
  const uint64_t frames = decoder_.frameCount();
  loops = std::max<uint64_t>(loops, 1);
  // Saturates on overflow: 1000 frames and 3 loops give 3000, while a huge loop count gives
  // UINT64_MAX.
  totalFrames_ = frames != 0 && loops > std::numeric_limits<uint64_t>::max() / frames
                     ? std::numeric_limits<uint64_t>::max()
                     : frames * loops;
  pulled_ = start_ = std::min(start, totalFrames_);
  if (format.rateHz != audio::kMixRateHz) resampler_.emplace(format.rateHz, audio::kMixRateHz, format.channels == 1);
}

uint64_t BlockStream::position() const { return resampler_ ? start_ + resampler_->inputPosition() : pulled_; }

bool BlockStream::finished() const { return position() >= totalFrames_; }

void BlockStream::pull(float* stereo, size_t count) {
  const uint64_t frames = decoder_.frameCount();
  while (count > 0) {
    // This also guards the modulo below, since an empty sound has totalFrames_ 0.
    if (pulled_ >= totalFrames_) {
      std::fill(stereo, stereo + 2 * count, 0.0f);
      return;
    }
    const uint64_t within = pulled_ % frames;
    const size_t run = static_cast<size_t>(std::min<uint64_t>({count, frames - within, totalFrames_ - pulled_}));
    decoder_.decode(within, run, stereo);
    stereo += 2 * run;
    count -= run;
    pulled_ += run;
  }
}

size_t BlockStream::render(float* mix, size_t frames) {
  if (resampler_) {
    // The resampler counts input frames from start_, so the end it is given is relative to start_
    // as well.
    return resampler_->render(mix, frames, totalFrames_ - start_,
                              [this](float* stereo, size_t count) { pull(stereo, count); });
  }
  // Stops at the total: with 3000 total and 2900 pulled, asking for 512 frames renders 100.
  const size_t count = static_cast<size_t>(std::min<uint64_t>(frames, totalFrames_ - pulled_));
  const uint64_t blockFrames = decoder_.frameCount();
  for (size_t done = 0; done < count;) {
    const uint64_t within = pulled_ % blockFrames;
    const size_t run = static_cast<size_t>(std::min<uint64_t>(count - done, blockFrames - within));
    decoder_.decodeAdding(within, run, mix + 2 * done);
    done += run;
    pulled_ += run;
  }
  return count;
}

}  // namespace tl::mmsystem
