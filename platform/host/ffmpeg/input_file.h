// One local file opened for FFmpeg through a descriptor of ours. The demuxer is chosen by the
// file's content, and any demuxer that reads the file's own streams is used; those with no file of
// their own (image sequences, network streams, devices) and those made to reach other inputs
// (playlists, concat lists, HLS and DASH manifests, session descriptions) are refused, and any
// second input a demuxer asks for fails.
#pragma once

#include <memory>
#include <string>

#include "base/regular_file.h"
#include "libav_handles.h"

namespace tl::host::ffmpeg {

struct InputFile {
  base::RegularFile source;
  IoContextPtr io;  // reads `source`, which therefore stays where it is
  FormatContextPtr format;

  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The demuxer's first name ("mov", "matroska", ...).
  std::string containerName() const;
};

// Opens the file and reads its stream information; null with the reason in `why` when it cannot.
std::unique_ptr<InputFile> openInputFile(const std::string& hostPath, std::string& why);

// FFmpeg's text for an error code.
std::string errorText(int error);

// Keeps the library quiet: a damaged file is reported by the open or the play, not on standard error.
void quietenLibraries();

}  // namespace tl::host::ffmpeg
