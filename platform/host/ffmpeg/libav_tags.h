// The tags FFmpeg's demuxers read from a file (ID3, MP4 atoms, Vorbis comments, APE tags, ...),
// and its embedded cover picture.
#pragma once

#include "libav_handles.h"
#include "runtime/media_tags.h"

namespace tl::host::ffmpeg {

// The tags of the file in `format`: those of the container, then those of the sound stream
// `soundStream` (below 0: none) where the container has none, each cut to kMaxTagBytes; the first
// attached picture of a known kind within kMaxEmbeddedPictureBytes.
runtime::MediaTags tagsOf(const AVFormatContext& format, int soundStream);

}  // namespace tl::host::ffmpeg
