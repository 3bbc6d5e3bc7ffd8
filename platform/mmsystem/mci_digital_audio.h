// The "digitalaudio" MCI device: a file decoded by libsndfile, converted to the mixer's rate by the
// wave mapper's resampler when its own rate differs. In real time a worker decodes ahead of the
// audio thread (audio/render_ahead.h); on the virtual clock the mixer's pass decodes what it plays.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "audio/render_ahead.h"
#include "host/decode/stream_decoder.h"
#include "mapper_resample.h"
#include "mci_device.h"

namespace tl::mmsystem {

class DigitalAudioRenderer final : public MciRenderer {
 public:
  // `ahead`: decode on a worker of its own rather than in the mixer's pass.
  DigitalAudioRenderer(std::unique_ptr<host::decode::StreamDecoder> decoder, bool ahead);

  MCIERROR start() override;
  void halt() override { playing_ = false; }
  void render(float* mix, size_t frames) override;
  bool playing() const override { return playing_; }
  bool failed() const override;
  // The length the file's header announces (0 when it announces none); item 0x4003: sound only,
  // so no display window (0).
  MCIERROR statusItem(DWORD item, DWORD& value) override;

 private:
  // Adds up to `frames` frames of the file into `mix`; sets `ended` once no frame is left.
  size_t decodeInto(float* mix, size_t frames, bool& ended);
  size_t decodeResampled(float* mix, size_t frames, bool& ended);
  void pull(float* stereo, size_t frames);

  // Used by the worker alone while there is one.
  std::unique_ptr<host::decode::StreamDecoder> decoder_;
  std::optional<Resampler> resampler_;
  std::vector<float> scratch_;
  uint64_t framesPulled_ = 0;       // input frames handed to the resampler
  std::optional<uint64_t> length_;  // input frames in all, once the decoder has run dry
  uint64_t framesMade_ = 0;         // output frames the worker made
  std::atomic<bool> brokeOff_{false};  // the worker's verdict on the stream, once it ended
  const DWORD lengthMs_;

  bool playing_ = false;
  bool atEnd_ = false;
  std::unique_ptr<audio::RenderAhead> ahead_;  // last: its worker stops before the decoder goes
};

}  // namespace tl::mmsystem
