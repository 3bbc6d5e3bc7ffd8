// The program's side of the FFmpeg decoders: the module is loaded at the first open.
#include "ffmpeg_module.h"
#include "runtime/host_module.h"

namespace tl::host::ffmpeg {

std::unique_ptr<AudioDecoder> AudioDecoder::open(const std::string& hostPath, int outputRateHz, std::string* why) {
  const FfmpegModule* module = runtime::hostModule<FfmpegModule>(why);
  return module ? module->openAudio(hostPath, outputRateHz, why) : nullptr;
}

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& hostPath, std::string* why) {
  const FfmpegModule* module = runtime::hostModule<FfmpegModule>(why);
  return module ? module->openVideo(hostPath, why) : nullptr;
}

runtime::MediaTags readFileTags(const std::string& hostPath) {
  const FfmpegModule* module = runtime::hostModule<FfmpegModule>();
  return module ? module->readTags(hostPath) : runtime::MediaTags{};
}

}  // namespace tl::host::ffmpeg
