// The "ffmpeg" MCI device: sound files that libsndfile does not read (AAC and ALAC in .m4a, WMA,
// Monkey's Audio, WavPack, Opus and Vorbis in WebM and Matroska, AC-3, ...) decoded by FFmpeg on a
// worker thread, already at the mixer's rate, into a ring that the audio thread empties.
// Its commands and notifications are those of the digital-audio device; status also answers
// the length and the position in milliseconds.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/ffmpeg/background_decoder.h"
#include "mci_device.h"
#include "mci_drivers.h"

namespace tl::mmsystem {

constexpr const char* kFfmpegAudioType = "ffmpeg";

// Whether the device claims an extension (lower case, without the dot) by default.
bool ffmpegAudioClaims(std::string_view extension);

class FfmpegAudioRenderer final : public MciRenderer {
 public:
  explicit FfmpegAudioRenderer(std::unique_ptr<host::ffmpeg::BackgroundDecoder> decoder);

  MCIERROR start() override;
  void halt() override { playing_ = false; }
  void render(float* mix, size_t frames) override;
  bool playing() const override { return playing_; }
  bool failed() const override { return decoder_->failed(); }
  // Length and position in milliseconds; item 0x4003: sound only, so no display window (0).
  MCIERROR statusItem(DWORD item, DWORD& value) override;

 private:
  std::unique_ptr<host::ffmpeg::BackgroundDecoder> decoder_;
  std::vector<float> scratch_;
  uint64_t position_ = 0;  // frames played
  bool playing_ = false;
  bool atEnd_ = false;
};

// Opens the device on a host file: MCIERR_INVALID_FILE when FFmpeg refuses or cannot read it.
MciDriverOpen openFfmpegAudio(const std::string& hostPath);

}  // namespace tl::mmsystem
