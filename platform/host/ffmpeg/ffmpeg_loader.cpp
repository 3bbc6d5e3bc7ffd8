// The program's side of the FFmpeg decoder: the module is loaded at the first open.
#include "host/ffmpeg/audio_decoder.h"
#include "host/ffmpeg/video_decoder.h"

#include "runtime/host_module.h"

namespace tl::host::ffmpeg {

std::unique_ptr<AudioDecoder> AudioDecoder::open(const std::string& hostPath, int outputRateHz, std::string* why) {
  auto entry = reinterpret_cast<AudioDecoderOpen>(runtime::hostModuleEntry(kFfmpegModuleName, kFfmpegModuleEntry));
  if (!entry) {
    if (why) *why = "the FFmpeg module cannot be loaded";
    return nullptr;
  }
  return std::unique_ptr<AudioDecoder>(entry(hostPath, outputRateHz, why));
}

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& hostPath, std::string* why) {
  auto entry = reinterpret_cast<VideoDecoderOpen>(runtime::hostModuleEntry(kFfmpegModuleName, kFfmpegVideoEntry));
  if (!entry) {
    if (why) *why = "the FFmpeg module cannot be loaded";
    return nullptr;
  }
  return std::unique_ptr<VideoDecoder>(entry(hostPath, why));
}

}  // namespace tl::host::ffmpeg
