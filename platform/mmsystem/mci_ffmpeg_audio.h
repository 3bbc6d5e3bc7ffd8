// The "ffmpeg" MCI device: sound files that libsndfile does not read (AAC and ALAC in .m4a, WMA,
// Monkey's Audio, WavPack, Opus and Vorbis in WebM and Matroska, AC-3, ...) and video clips
// (.avi, .mp4, .mkv, .ogv, .3gp, .flv, .ts, ...). The sound is decoded by FFmpeg, already at the
// mixer's rate, and played as a stream (mci_stream.h); a clip's pictures are decoded on a worker
// of their own and shown in the device's display window (mci_ffmpeg_video.h), timed to the sound.
// Its commands and notifications are those of the digital-audio device; status also answers
// the length and the position in milliseconds, and item 0x4003 the display window (0 for sound
// only). What the file holds decides, not its name: a file with a picture stream shows it (cover
// art is not one), a file without sound plays its pictures on the task clock, and a file with
// neither is refused. A seek from outside (the desktop's controls) moves a clip's sound and
// pictures together.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/ffmpeg/audio_decoder.h"
#include "mci_device.h"
#include "mci_drivers.h"
#include "mci_ffmpeg_video.h"
#include "mci_stream.h"

namespace tl::mmsystem {

constexpr const char* kFfmpegAudioType = "ffmpeg";

// Whether the device claims an extension (lower case, without the dot) by default.
bool ffmpegAudioClaims(std::string_view extension);

// A clip whose pictures show in a display window: its sound (if any) plays as a stream, and
// the pictures keep its time; without sound they keep the time themselves.
class ClipRenderer final : public MciRenderer {
 public:
  // `sound` may be null. The window is titled `title`.
  ClipRenderer(std::unique_ptr<host::ffmpeg::AudioDecoder> sound,
               std::unique_ptr<host::ffmpeg::BackgroundVideoDecoder> pictures, const std::string& title);

  // False when the window could not be made.
  bool showsPictures() const { return video_ != nullptr; }

  MCIERROR start() override;
  void halt() override;
  void render(float* mix, size_t frames) override;
  bool playing() const override { return sound_ ? sound_->playing() : playing_; }
  bool failed() const override {
    return sound_ ? sound_->failed() : clock_.picturesFailed.load(std::memory_order_relaxed);
  }
  // Length and position in milliseconds; item 0x4003: the display window.
  MCIERROR statusItem(DWORD item, DWORD& value) override;
  HWND displayWindow() const override { return video_ ? video_->window() : 0; }
  void attach(MCIDEVICEID id) override;
  void stopped() override;
  void reportsTo(HWND window) override {
    if (video_) video_->setPlayerWindow(window);
  }
  // The sound's position, or the pictures' for a clip without sound; a seek moves both.
  std::optional<uint64_t> positionFrames() const override;
  bool seekTo(uint64_t frame) override;
  bool canSeek() const override;

 private:
  MediaClock clock_;
  std::unique_ptr<VideoPresenter> video_;  // after clock_, which it refers to
  // A clip without sound: its pictures keep the time, and the program's side says when it ends.
  bool playing_ = false;
  bool atEnd_ = false;
  std::unique_ptr<StreamRenderer> sound_;  // last: its worker stops before what it touches goes
};

// Opens the device on a host file whose extension claimed it: MCIERR_INVALID_FILE when FFmpeg
// refuses or cannot read it.
MciDriverOpen openFfmpegMedia(const std::string& hostPath, std::string_view extension);

}  // namespace tl::mmsystem
