// One stream of a local file and its decoder, opened the same way for sound and for pictures:
// the file is opened (input_file.h), the decoder picks its stream, every other stream is
// discarded and the stream's codec is opened.
#pragma once

#include <memory>
#include <string>

#include "input_file.h"
#include "libav_handles.h"

namespace tl::host::ffmpeg {

// The stream a decoder takes from `format`, with its codec in `decoder`; below 0 when there is
// none, with the reason in `why`.
using StreamPicker = int (*)(AVFormatContext* format, const AVCodec*& decoder, std::string& why);

struct DecodedStream {
  std::unique_ptr<InputFile> file;
  CodecContextPtr codec;
  PacketPtr packet;
  FramePtr frame;
  int stream = -1;
  bool demuxerDone = false;  // every packet has been read
  bool ended = false;        // and the decoder has given out every frame
  bool readError = false;    // the file broke off

  // Decodes until a frame is in `frame`; false at the end of the stream.
  bool receive();
  // Moves to the last key frame at or before `timestamp` (in the stream's time base) and empties
  // the decoder; false when the file cannot seek there.
  bool seek(int64_t timestamp);
};

// Null with the reason in `why` when the file cannot be read, has no stream that `pick` takes or
// its codec cannot be opened; `content` names the stream's content in that reason ("sound").
std::unique_ptr<DecodedStream> openDecodedStream(const std::string& hostPath, StreamPicker pick, const char* content,
                                                 std::string& why);

}  // namespace tl::host::ffmpeg
