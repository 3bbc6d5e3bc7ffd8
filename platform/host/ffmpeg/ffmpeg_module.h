// What the module "ffmpeg" offers: FFmpeg's sound and picture decoders.
#pragma once

#include <memory>
#include <string>

#include "host/ffmpeg/audio_decoder.h"
#include "host/ffmpeg/video_decoder.h"
#include "runtime/host_module_abi.h"

namespace tl::host::ffmpeg {

class FfmpegModule {
 public:
  static constexpr runtime::HostModuleAbi kAbi{"ffmpeg", 6, "the FFmpeg module"};

  // AudioDecoder::open and VideoDecoder::open once the module is loaded.
  virtual std::unique_ptr<AudioDecoder> openAudio(const std::string& hostPath, int outputRateHz,
                                                  std::string* why) const = 0;
  virtual std::unique_ptr<VideoDecoder> openVideo(const std::string& hostPath, std::string* why) const = 0;
  // readFileTags once the module is loaded.
  virtual runtime::MediaTags readTags(const std::string& hostPath) const = 0;

 protected:
  ~FfmpegModule() = default;
};

// Inside the module.
std::unique_ptr<AudioDecoder> openLibavAudio(const std::string& hostPath, int outputRateHz, std::string* why);
std::unique_ptr<VideoDecoder> openLibavVideo(const std::string& hostPath, std::string* why);
runtime::MediaTags readLibavTags(const std::string& hostPath);

}  // namespace tl::host::ffmpeg
