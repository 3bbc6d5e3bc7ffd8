#include "mci_ffmpeg_audio.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>

#include "audio/audio_mixer.h"
#include "runtime/event_log.h"

namespace tl::mmsystem {
namespace {

// Formats that libsndfile reads stay with the digital-audio device (see mci_drivers.cpp). The
// extension only chooses the device: what a file holds decides whether its pictures show.
// Sound kinds first, then clips.
constexpr std::array<std::string_view, 38> kClaimedExtensions{
    "m4a", "m4b", "aac", "wma", "ape", "wv",   "weba", "mka",  "ac3",  "eac3", "dts", "tta", "mpc",
    "mp2", "amr", "avi", "mp4", "mkv", "webm", "mov",  "mpg",  "mpeg", "wmv",  "ogv", "ogm", "3gp",
    "3g2", "asf", "flv", "f4v", "rm",  "rmvb", "ts",   "m2ts", "mts",  "m4v",  "vob", "dv",
};

// Length and position in milliseconds; a length the container misstates is the played one at the end.
constexpr StreamTraits kSoundTraits{.answersTime = true, .lengthAtLeastPlayed = true};

}  // namespace

bool ffmpegAudioClaims(std::string_view extension) {
  return std::find(kClaimedExtensions.begin(), kClaimedExtensions.end(), extension) != kClaimedExtensions.end();
}

ClipRenderer::ClipRenderer(std::unique_ptr<host::ffmpeg::AudioDecoder> sound,
                           std::unique_ptr<host::ffmpeg::BackgroundVideoDecoder> pictures, const std::string& title) {
  video_ = VideoPresenter::create(std::move(pictures), title, clock_, sound != nullptr);
  if (sound) sound_ = streamRenderer(std::move(sound), kSoundTraits);
}

void ClipRenderer::attach(MCIDEVICEID id) {
  if (video_) video_->attach(id);
}

MCIERROR ClipRenderer::start() {
  if (sound_) {
    if (MCIERROR error = sound_->start()) return error;
  } else {
    playing_ = !atEnd_;
  }
  if (playing() && video_) video_->start();
  return 0;
}

void ClipRenderer::halt() {
  if (sound_) sound_->halt();
  playing_ = false;
  if (video_) video_->halt();
}

void ClipRenderer::stopped() {
  if (video_) video_->takeAway();
}

MCIERROR ClipRenderer::statusItem(DWORD item, DWORD& value) {
  if (item == MCI_ANIM_STATUS_HWND) {
    value = DWORD(displayWindow());
    return 0;
  }
  if (sound_) return sound_->statusItem(item, value);
  const int64_t position = video_ ? std::max<int64_t>(video_->positionMs(), 0) : 0;
  switch (item) {
    case MCI_STATUS_LENGTH:
      value = DWORD(std::max<int64_t>(video_ ? video_->durationMs() : 0, atEnd_ ? position : 0));
      return 0;
    case MCI_STATUS_POSITION:
      value = DWORD(position);
      return 0;
    default:
      return MCIERR_UNSUPPORTED_ITEM;
  }
}

std::optional<uint64_t> ClipRenderer::positionFrames() const {
  if (sound_) return sound_->positionFrames();
  if (!video_) return std::nullopt;
  return uint64_t(std::max<int64_t>(video_->positionMs(), 0)) * audio::kMixRateHz / 1000;
}

bool ClipRenderer::canSeek() const {
  if (sound_) return sound_->canSeek();
  // Pictures that have had their last time end the play at the next pass: it stays ended.
  return !atEnd_ && !clock_.picturesEnded.load(std::memory_order_acquire) && video_ && video_->canSeek();
}

bool ClipRenderer::seekTo(uint64_t frame) {
  if (sound_) {
    // The sound clamps a place past its end, and its clock moves at once.
    if (!sound_->seekTo(frame)) return false;
    clock_.soundFrames.store(sound_->framesTaken(), std::memory_order_release);
    if (video_) video_->seekTo(int64_t(sound_->framesTaken() * 1000 / audio::kMixRateHz));
    return true;
  }
  if (!canSeek()) return false;
  int64_t ms = int64_t(std::min<uint64_t>(frame, uint64_t(INT64_MAX) / 1000) * 1000 / audio::kMixRateHz);
  // Past the end of a clip whose length is known: the end, where it ends as it would have.
  if (video_->durationMs() > 0) ms = std::min(ms, video_->durationMs());
  video_->seekTo(ms);
  return true;
}

void ClipRenderer::render(float* mix, size_t frames) {
  if (sound_) {
    sound_->render(mix, frames);
    clock_.soundFrames.store(sound_->framesTaken(), std::memory_order_release);
    if (sound_->atEnd()) clock_.soundEnded.store(true, std::memory_order_release);
    return;
  }
  if (playing_ && clock_.picturesEnded.load(std::memory_order_acquire)) {
    playing_ = false;
    atEnd_ = true;
  }
}

MciDriverOpen openFfmpegMedia(const std::string& hostPath, std::string_view) {
  std::string soundWhy;
  auto sound = host::ffmpeg::AudioDecoder::open(hostPath, int(audio::kMixRateHz), &soundWhy);
  // Pictures whatever the file is named; cover art is not a clip and is passed over.
  std::unique_ptr<host::ffmpeg::BackgroundVideoDecoder> pictures;
  std::string pictureWhy;
  if (auto video = host::ffmpeg::VideoDecoder::open(hostPath, &pictureWhy))
    pictures = std::make_unique<host::ffmpeg::BackgroundVideoDecoder>(std::move(video));
  if (!sound && !pictures) {
    // Both reasons, once when they are the same (a container that is refused as a whole).
    std::string why = soundWhy == pictureWhy ? soundWhy : soundWhy + "; " + pictureWhy;
    runtime::logEvent({{"event", "mci-decode-error"}, {"file", hostPath}, {"why", why}});
    return {nullptr, MCIERR_INVALID_FILE};
  }
  // A clip without sound has its container's tags all the same.
  std::function<runtime::MediaTags()> tags = [hostPath] { return host::ffmpeg::readFileTags(hostPath); };
  if (sound) tags = [own = sound->tags()] { return own; };
  if (!pictures) return {streamRenderer(std::move(sound), kSoundTraits), 0, std::move(tags)};
  const bool hasSound = sound != nullptr;
  std::string title = std::filesystem::path(hostPath).filename().string();
  auto renderer = std::make_unique<ClipRenderer>(std::move(sound), std::move(pictures), title);
  if (!hasSound && !renderer->showsPictures()) return {nullptr, MCIERR_HARDWARE};
  return {std::move(renderer), 0, std::move(tags)};
}

}  // namespace tl::mmsystem
