// The "digitalaudio" MCI device: a file decoded by libsndfile as the mixer asks for output,
// converted to the mixer's rate by the wave mapper's resampler when its own rate differs.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "host/decode/stream_decoder.h"
#include "mapper_resample.h"
#include "mci_device.h"

namespace tl::mmsystem {

class DigitalAudioRenderer final : public MciRenderer {
 public:
  explicit DigitalAudioRenderer(std::unique_ptr<host::decode::StreamDecoder> decoder);

  MCIERROR start() override;
  void halt() override { playing_ = false; }
  void render(float* mix, size_t frames) override;
  bool playing() const override { return playing_; }
  bool failed() const override { return decoder_->failed(); }
  // Item 0x4003: sound only, so no display window (0).
  MCIERROR statusItem(DWORD item, DWORD& value) override;

 private:
  void renderAtMixRate(float* mix, size_t frames);
  void renderResampled(float* mix, size_t frames);
  void pull(float* stereo, size_t frames);

  std::unique_ptr<host::decode::StreamDecoder> decoder_;
  std::optional<Resampler> resampler_;
  std::vector<float> scratch_;
  uint64_t framesPulled_ = 0;       // input frames handed to the resampler
  std::optional<uint64_t> length_;  // input frames in all, once the decoder has run dry
  bool playing_ = false;
  bool atEnd_ = false;
};

}  // namespace tl::mmsystem
