// The "ffmpeg" MCI device: sound files that libsndfile does not read (AAC and ALAC in .m4a, WMA,
// Monkey's Audio, WavPack, Opus and Vorbis in WebM and Matroska, AC-3, ...) and video clips
// (.avi, .mp4, .mkv, .webm, .mov, .mpg, .wmv). The sound is decoded by FFmpeg, already at the
// mixer's rate, on a worker ahead of the audio thread (audio/render_ahead.h); a clip's pictures
// are decoded on a worker of their own and shown in the device's display window
// (mci_ffmpeg_video.h), timed to the sound.
// Its commands and notifications are those of the digital-audio device; status also answers
// the length and the position in milliseconds, and item 0x4003 the display window (0 for sound
// only). Only the clip extensions look for pictures: a picture in an .m4a or .mka (cover art,
// or a clip named as sound) is not shown, and a file of such a name without sound is refused.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "audio/render_ahead.h"
#include "host/ffmpeg/audio_decoder.h"
#include "mci_device.h"
#include "mci_drivers.h"
#include "mci_ffmpeg_video.h"

namespace tl::mmsystem {

constexpr const char* kFfmpegAudioType = "ffmpeg";

// Whether the device claims an extension (lower case, without the dot) by default.
bool ffmpegAudioClaims(std::string_view extension);

class FfmpegRenderer final : public MciRenderer {
 public:
  // Either part may be null, not both. `pictures` needs `title` for its window.
  FfmpegRenderer(std::unique_ptr<host::ffmpeg::AudioDecoder> sound,
                 std::unique_ptr<host::ffmpeg::BackgroundVideoDecoder> pictures, const std::string& title);

  // Null `video_` when a clip's window could not be made.
  bool showsPictures() const { return video_ != nullptr; }

  MCIERROR start() override;
  void halt() override;
  void render(float* mix, size_t frames) override;
  bool playing() const override { return playing_; }
  bool failed() const override {
    return sound_ ? brokeOff_.load(std::memory_order_acquire) : clock_.picturesFailed.load(std::memory_order_relaxed);
  }
  // Length and position in milliseconds; item 0x4003: the display window, 0 for sound only.
  MCIERROR statusItem(DWORD item, DWORD& value) override;
  HWND displayWindow() const override { return video_ ? video_->window() : 0; }
  void attach(MCIDEVICEID id) override;
  void stopped() override;

 private:
  uint64_t positionMs() const;
  // Adds up to `frames` frames of sound into `mix`; on the virtual clock it first waits for each
  // chunk the worker will make. The frames mixed.
  size_t mixSound(float* mix, size_t frames);

  const uint64_t announcedFrames_;     // the length the container announces, 0 when it does not say
  std::atomic<bool> brokeOff_{false};  // the worker's verdict on the stream, once it ended
  MediaClock clock_;
  std::unique_ptr<VideoPresenter> video_;  // after clock_, which it refers to
  bool playing_ = false;
  bool atEnd_ = false;
  std::unique_ptr<audio::RenderAhead> sound_;  // last: its worker stops before what it touches goes
};

// Opens the device on a host file whose extension claimed it: MCIERR_INVALID_FILE when FFmpeg
// refuses or cannot read it.
MciDriverOpen openFfmpegMedia(const std::string& hostPath, std::string_view extension);

}  // namespace tl::mmsystem
