// Owners for FFmpeg's objects: each frees its object with the library's own function.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <type_traits>

namespace tl::host::ffmpeg {

// Calls `Free` on the object, or on the owner's pointer to it for the functions that also clear it.
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* object) const {
    if constexpr (std::is_invocable_v<decltype(Free), T**>)
      Free(&object);
    else
      Free(object);
  }
};

// A custom I/O context and the buffer it reads into.
inline void freeIoContext(AVIOContext** io) {
  if (*io) av_freep(&(*io)->buffer);
  avio_context_free(io);
}

using IoContextPtr = std::unique_ptr<AVIOContext, FreeWith<freeIoContext>>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FreeWith<avformat_close_input>>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, FreeWith<avcodec_free_context>>;
using PacketPtr = std::unique_ptr<AVPacket, FreeWith<av_packet_free>>;
using FramePtr = std::unique_ptr<AVFrame, FreeWith<av_frame_free>>;
using ResamplerPtr = std::unique_ptr<SwrContext, FreeWith<swr_free>>;
using ScalerPtr = std::unique_ptr<SwsContext, FreeWith<sws_freeContext>>;

}  // namespace tl::host::ffmpeg
