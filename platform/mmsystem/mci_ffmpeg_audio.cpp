#include "mci_ffmpeg_audio.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "audio/audio_mixer.h"
#include "base/text.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"

namespace tl::mmsystem {
namespace {

// Formats that libsndfile reads stay with the digital-audio device (see mci_drivers.cpp).
constexpr std::array<std::string_view, 13> kSoundExtensions{
    "m4a", "m4b", "aac", "wma", "ape", "wv", "weba", "mka", "ac3", "eac3", "dts", "tta", "mpc",
};
// Clips: their pictures are shown in a display window.
constexpr std::array<std::string_view, 8> kClipExtensions{
    "avi", "mp4", "mkv", "webm", "mov", "mpg", "mpeg", "wmv",
};

template <class List>
bool listed(const List& list, std::string_view extension) {
  return std::find(list.begin(), list.end(), extension) != list.end();
}

DWORD milliseconds(uint64_t frames) { return DWORD(frames * 1000 / audio::kMixRateHz); }

// The worker's part: reads the decoder to the stream's end, then records whether the stream broke
// off and lets the decoder go on that thread, with the libraries' state that it used.
audio::RenderAhead::Make decodeAhead(std::unique_ptr<host::ffmpeg::AudioDecoder> decoder, std::atomic<bool>& brokeOff) {
  // Shared only because std::function copies its target: the worker alone reads the decoder.
  std::shared_ptr<host::ffmpeg::AudioDecoder> shared = std::move(decoder);
  return [shared, &brokeOff](float* stereo, size_t frames, bool& ended) mutable {
    const size_t made = shared->read(stereo, frames);  // short only at the stream's end
    ended = made < frames;
    if (ended) {
      brokeOff.store(shared->failed(), std::memory_order_release);
      shared.reset();
    }
    return made;
  };
}

}  // namespace

bool ffmpegAudioClaims(std::string_view extension) {
  return listed(kSoundExtensions, extension) || listed(kClipExtensions, extension);
}

FfmpegRenderer::FfmpegRenderer(std::unique_ptr<host::ffmpeg::AudioDecoder> sound,
                               std::unique_ptr<host::ffmpeg::BackgroundVideoDecoder> pictures,
                               const std::string& title)
    : announcedFrames_(sound ? sound->announcedFrames() : 0) {
  if (pictures) video_ = VideoPresenter::create(std::move(pictures), title, clock_, sound != nullptr);
  if (sound) sound_ = std::make_unique<audio::RenderAhead>(decodeAhead(std::move(sound), brokeOff_));
}

void FfmpegRenderer::attach(MCIDEVICEID id) {
  if (video_) video_->attach(id);
}

MCIERROR FfmpegRenderer::start() {
  playing_ = !atEnd_;
  if (playing_ && video_) video_->start();
  return 0;
}

void FfmpegRenderer::halt() {
  playing_ = false;
  if (video_) video_->halt();
}

void FfmpegRenderer::stopped() {
  if (video_) video_->takeAway();
}

uint64_t FfmpegRenderer::positionMs() const {
  if (sound_) return milliseconds(clock_.soundFrames.load(std::memory_order_acquire));
  return video_ ? uint64_t(std::max<int64_t>(video_->positionMs(), 0)) : 0;
}

MCIERROR FfmpegRenderer::statusItem(DWORD item, DWORD& value) {
  switch (item) {
    case MCI_STATUS_LENGTH: {
      uint64_t announced =
          sound_ ? milliseconds(announcedFrames_) : uint64_t(std::max<int64_t>(video_ ? video_->durationMs() : 0, 0));
      value = DWORD(std::max(announced, atEnd_ ? positionMs() : 0));
      return 0;
    }
    case MCI_STATUS_POSITION:
      value = DWORD(positionMs());
      return 0;
    case MCI_ANIM_STATUS_HWND:
      value = DWORD(displayWindow());
      return 0;
    default:
      return MCIERR_UNSUPPORTED_ITEM;
  }
}

void FfmpegRenderer::render(float* mix, size_t frames) {
  if (!playing_) return;
  if (!sound_) {
    // A clip without sound: its pictures keep the time, and the program's side says when it ends.
    if (clock_.picturesEnded.load(std::memory_order_acquire)) {
      playing_ = false;
      atEnd_ = true;
    }
    return;
  }
  clock_.soundFrames.fetch_add(mixSound(mix, frames), std::memory_order_acq_rel);
  // The end is the moment the last frame has been rendered, not the next call.
  if (sound_->finished()) {
    playing_ = false;
    atEnd_ = true;
    clock_.soundEnded.store(true, std::memory_order_release);
  }
}

size_t FfmpegRenderer::mixSound(float* mix, size_t frames) {
  // In real time a short mix means the worker is behind (a gap of silence) or at the end.
  if (!runtime::clockIsVirtual()) return sound_->mixInto(mix, frames);
  // On the virtual clock nothing waits for this output in real time: take every frame the
  // worker will make, so that a run sounds the same however fast the clock is moved.
  size_t mixed = 0;
  while (mixed < frames) {
    const size_t wanted = std::min(frames - mixed, audio::RenderAhead::kChunkFrames);
    sound_->waitUntilReady(wanted);
    const size_t got = sound_->mixInto(mix + mixed * audio::kMixChannels, wanted);
    mixed += got;
    if (got < wanted) return mixed;
  }
  // A stream whose length is a whole number of the worker's chunks shows its end only with the
  // worker's next, empty chunk: wait for that too, so that the end comes with its last frame.
  sound_->waitUntilReady(1);
  return mixed;
}

MciDriverOpen openFfmpegMedia(const std::string& hostPath, std::string_view extension) {
  std::string soundWhy;
  auto sound = host::ffmpeg::AudioDecoder::open(hostPath, int(audio::kMixRateHz), &soundWhy);
  std::unique_ptr<host::ffmpeg::BackgroundVideoDecoder> pictures;
  std::string pictureWhy;
  if (listed(kClipExtensions, base::foldCaseOf(extension))) {
    if (auto video = host::ffmpeg::VideoDecoder::open(hostPath, &pictureWhy))
      pictures = std::make_unique<host::ffmpeg::BackgroundVideoDecoder>(std::move(video));
  }
  if (!sound && !pictures) {
    runtime::logEvent({{"event", "mci-decode-error"}, {"file", hostPath}, {"why", soundWhy}});
    return {nullptr, MCIERR_INVALID_FILE};
  }
  const bool hasSound = sound != nullptr;
  std::string title = std::filesystem::path(hostPath).filename().string();
  auto renderer = std::make_unique<FfmpegRenderer>(std::move(sound), std::move(pictures), title);
  if (!hasSound && !renderer->showsPictures()) return {nullptr, MCIERR_HARDWARE};
  return {std::move(renderer), 0};
}

}  // namespace tl::mmsystem
