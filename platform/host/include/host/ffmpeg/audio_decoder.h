// Sound files that FFmpeg reads (AAC and ALAC in MP4, WMA, Monkey's Audio, WavPack, Opus and
// Vorbis in WebM and Matroska, AC-3, ...) decoded to interleaved stereo float at the caller's rate.
//
// FFmpeg reads only the file that was opened, through a descriptor of ours: a container whose
// demuxer follows references to other files or addresses (playlists, concat lists, HLS and DASH
// manifests, image sequences) is refused at the open, and any attempt to open a second input
// while reading fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/frame_source.h"
#include "runtime/media_tags.h"

namespace tl::host::ffmpeg {

// Frames at the rate the open names. Packets that do not decode are skipped, as players do;
// failed(): the stream broke off with a read error, or not one frame of it decoded.
class AudioDecoder : public audio::FrameSource {
 public:
  // Null when the path names no regular file, the FFmpeg module cannot be loaded, the container
  // is not one of a single local file, it has no audio stream or FFmpeg cannot decode it; `why`
  // says which. FFmpeg lives in the module "ffmpeg" (tonlark-ffmpeg.so), loaded at the first open.
  static std::unique_ptr<AudioDecoder> open(const std::string& hostPath, int outputRateHz, std::string* why = nullptr);
  // The demuxer that reads the file ("mov", "matroska", ...).
  virtual std::string containerName() const = 0;
  // The file's tags and embedded cover picture, as readFileTags reads them.
  virtual runtime::MediaTags tags() const = 0;
};

// The tags of the file at `hostPath` as FFmpeg's demuxers read them (container, then sound
// stream), and its first embedded picture of a known kind; each text cut to kMaxTagBytes, not yet
// made valid. Nothing when the module cannot be loaded or FFmpeg cannot read the file.
runtime::MediaTags readFileTags(const std::string& hostPath);

}  // namespace tl::host::ffmpeg
