#include "decoded_stream.h"

#include "runtime/media_limits.h"

namespace tl::host::ffmpeg {
namespace {

// Reads the file's next packet and hands it to the decoder when it is of the stream. At the end
// of the file, or at a read error, tells the decoder to drain what it holds.
void feed(DecodedStream& s) {
  int read = av_read_frame(s.file->format.get(), s.packet.get());
  if (read < 0) {
    s.readError = read != AVERROR_EOF;
    s.demuxerDone = true;
    avcodec_send_packet(s.codec.get(), nullptr);
    return;
  }
  if (s.packet->stream_index == s.stream) avcodec_send_packet(s.codec.get(), s.packet.get());
  av_packet_unref(s.packet.get());
}

}  // namespace

bool DecodedStream::seek(int64_t timestamp) {
  if (av_seek_frame(file->format.get(), stream, timestamp, AVSEEK_FLAG_BACKWARD) < 0) return false;
  avcodec_flush_buffers(codec.get());
  demuxerDone = ended = readError = false;
  return true;
}

std::unique_ptr<DecodedStream> openDecodedStream(const std::string& hostPath, StreamPicker pick, const char* content,
                                                 std::string& why) {
  auto decoded = std::make_unique<DecodedStream>();
  decoded->file = openInputFile(hostPath, why);
  if (!decoded->file) return nullptr;
  AVFormatContext* format = decoded->file->format.get();

  const AVCodec* decoder = nullptr;
  decoded->stream = pick(format, decoder, why);
  if (decoded->stream < 0) return nullptr;
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (int(i) != decoded->stream) format->streams[i]->discard = AVDISCARD_ALL;

  decoded->codec.reset(avcodec_alloc_context3(decoder));
  if (!decoded->codec) {
    why = "out of memory";
    return nullptr;
  }
  decoded->codec->max_pixels = runtime::kMaxPicturePixels;
  decoded->codec->thread_count = 0;  // as many as the decoder can use (WavPack decodes frames in parallel)
  int error = avcodec_parameters_to_context(decoded->codec.get(), format->streams[decoded->stream]->codecpar);
  if (error >= 0) error = avcodec_open2(decoded->codec.get(), decoder, nullptr);
  if (error < 0) {
    why = std::string("the ") + content + " cannot be decoded: " + errorText(error);
    return nullptr;
  }
  decoded->packet.reset(av_packet_alloc());
  decoded->frame.reset(av_frame_alloc());
  if (!decoded->packet || !decoded->frame) {
    why = "out of memory";
    return nullptr;
  }
  return decoded;
}

bool DecodedStream::receive() {
  while (!ended) {
    int received = avcodec_receive_frame(codec.get(), frame.get());
    if (received == 0) return true;
    if (received == AVERROR_EOF || demuxerDone) {
      ended = true;
      break;
    }
    // Otherwise the decoder wants input (or gave up on a packet: the next one goes on).
    feed(*this);
  }
  return false;
}

}  // namespace tl::host::ffmpeg
