#include "mci_ffmpeg_audio.h"

#include <algorithm>
#include <array>

#include "audio/audio_mixer.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"

namespace tl::mmsystem {
namespace {

constexpr size_t kChunkFrames = 1024;

// Formats that libsndfile reads stay with the digital-audio device (see mci_drivers.cpp).
constexpr std::array<std::string_view, 14> kClaimedExtensions{
    "m4a", "m4b", "aac", "wma", "ape", "wv", "webm", "weba", "mka", "ac3", "eac3", "dts", "tta", "mpc",
};

DWORD milliseconds(uint64_t frames) { return DWORD(frames * 1000 / audio::kMixRateHz); }

}  // namespace

bool ffmpegAudioClaims(std::string_view extension) {
  return std::find(kClaimedExtensions.begin(), kClaimedExtensions.end(), extension) != kClaimedExtensions.end();
}

FfmpegAudioRenderer::FfmpegAudioRenderer(std::unique_ptr<host::ffmpeg::BackgroundDecoder> decoder)
    : decoder_(std::move(decoder)), scratch_(kChunkFrames * audio::kMixChannels) {}

MCIERROR FfmpegAudioRenderer::start() {
  playing_ = !atEnd_;
  return 0;
}

MCIERROR FfmpegAudioRenderer::statusItem(DWORD item, DWORD& value) {
  switch (item) {
    case MCI_STATUS_LENGTH:
      value = milliseconds(std::max(decoder_->announcedFrames(), atEnd_ ? position_ : 0));
      return 0;
    case MCI_STATUS_POSITION:
      value = milliseconds(position_);
      return 0;
    case MCI_ANIM_STATUS_HWND:
      value = 0;
      return 0;
    default:
      return MCIERR_UNSUPPORTED_ITEM;
  }
}

void FfmpegAudioRenderer::render(float* mix, size_t frames) {
  if (!playing_) return;
  // On the virtual clock nothing waits for this output in real time: take every frame the
  // worker will make, so that a run sounds the same however fast the clock is moved.
  bool wait = runtime::clockIsVirtual();
  // A short chunk means the worker is behind (a gap of silence) or at the end.
  position_ += mixInChunks(scratch_, mix, frames, [this, wait](float* stereo, size_t count) {
    if (wait) decoder_->waitUntilReady(count);
    return decoder_->read(stereo, count);
  });
  // The end is the moment the last frame has been rendered, not the next call.
  if (decoder_->finished()) {
    playing_ = false;
    atEnd_ = true;
  }
}

MciDriverOpen openFfmpegAudio(const std::string& hostPath) {
  std::string why;
  auto decoder = host::ffmpeg::AudioDecoder::open(hostPath, int(audio::kMixRateHz), &why);
  if (!decoder) {
    runtime::logEvent({{"event", "mci-decode-error"}, {"file", hostPath}, {"why", why}});
    return {nullptr, MCIERR_INVALID_FILE};
  }
  return {std::make_unique<FfmpegAudioRenderer>(std::make_unique<host::ffmpeg::BackgroundDecoder>(std::move(decoder))),
          0};
}

}  // namespace tl::mmsystem
