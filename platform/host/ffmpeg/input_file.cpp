#include "input_file.h"

extern "C" {
#include <libavutil/log.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <vector>

#include "runtime/media_limits.h"

namespace tl::host::ffmpeg {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;

// Demuxers that read inputs besides the opened file, by a way other than `io_open` (which
// refuses every second input) or as their very purpose. Every other demuxer reads the one file.
struct DeniedDemuxer {
  std::string_view name;
  const char* why;
};
constexpr std::array<DeniedDemuxer, 5> kDeniedDemuxers{{
    {"concat", "a list of files"},
    {"hls", "a playlist (HLS)"},
    {"dash", "a manifest (DASH)"},
    {"imf", "a composition of asset files (IMF)"},
    {"sdp", "a session description of network streams"},
}};

// Why the demuxer may not read the file, or null when it reads that file alone.
const char* whyDenied(const AVInputFormat& demuxer) {
  // No file of its own: image sequences by pattern, network streams, devices.
  if (demuxer.flags & AVFMT_NOFILE) return "an input with no file of its own";
  std::string_view name(demuxer.name);
  name = name.substr(0, name.find(','));
  for (const DeniedDemuxer& denied : kDeniedDemuxers)
    if (denied.name == name) return denied.why;
  return nullptr;
}

int readFromFile(void* opaque, uint8_t* buffer, int size) {
  auto* file = static_cast<base::RegularFile*>(opaque);
  ssize_t got;
  do {
    got = ::read(file->fd(), buffer, size_t(size));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return AVERROR(errno);
  return got == 0 ? AVERROR_EOF : int(got);
}

int64_t seekInFile(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<base::RegularFile*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat status {};
    return ::fstat(file->fd(), &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
  }
  off_t at = ::lseek(file->fd(), off_t(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : int64_t(at);
}

// Every input after the opened file: a demuxer that follows a reference gets an error instead.
int refuseOtherInputs(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// What a stream declares beyond the player's bounds (runtime/media_limits.h), or nothing. Numbers
// the container leaves unknown (0) pass here; the decoder that needs them refuses them later.
std::string beyondBounds(const AVStream& stream) {
  const AVCodecParameters& declared = *stream.codecpar;
  if (declared.codec_type == AVMEDIA_TYPE_AUDIO) {
    if (declared.sample_rate != 0 && !runtime::rateWithinBounds(declared.sample_rate))
      return "the sound declares " + std::to_string(declared.sample_rate) + " Hz";
    if (declared.ch_layout.nb_channels != 0 && !runtime::channelsWithinBounds(declared.ch_layout.nb_channels))
      return "the sound declares " + std::to_string(declared.ch_layout.nb_channels) + " channels";
  }
  // Cover art is never shown, and the probe's decoders refuse a picture beyond the bounds.
  if (declared.codec_type == AVMEDIA_TYPE_VIDEO && !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC)) {
    if ((declared.width != 0 || declared.height != 0) && !runtime::pictureWithinBounds(declared.width, declared.height))
      return "the pictures declare " + std::to_string(declared.width) + "x" + std::to_string(declared.height) +
             " pixels";
    AVRational rate = stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0 ? stream.avg_frame_rate
                                                                                      : stream.r_frame_rate;
    if (rate.num > 0 && rate.den > 0 && !runtime::frameRateWithinBounds(rate.num, rate.den))
      return "the pictures declare a frame rate of " + std::to_string(rate.num) + "/" + std::to_string(rate.den);
  }
  return {};
}

std::string beyondBounds(const AVFormatContext& format) {
  if (format.duration != AV_NOPTS_VALUE && format.duration / AV_TIME_BASE > runtime::kMaxDeclaredSeconds)
    return "beyond the bounds: the file declares a length of " + std::to_string(format.duration / AV_TIME_BASE) + " s";
  for (unsigned i = 0; i < format.nb_streams; ++i)
    if (std::string why = beyondBounds(*format.streams[i]); !why.empty()) return "beyond the bounds: " + why;
  return {};
}

// The stream probe's decoders refuse pictures larger than the bounds before they allocate them.
struct ProbeOptions {
  explicit ProbeOptions(unsigned streams) : perStream(streams, nullptr) {
    for (AVDictionary*& options : perStream) av_dict_set_int(&options, "max_pixels", runtime::kMaxPicturePixels, 0);
  }
  ~ProbeOptions() {
    for (AVDictionary*& options : perStream) av_dict_free(&options);
  }
  ProbeOptions(const ProbeOptions&) = delete;
  ProbeOptions& operator=(const ProbeOptions&) = delete;

  std::vector<AVDictionary*> perStream;
};

}  // namespace

std::string InputFile::containerName() const {
  std::string_view names = format->iformat->name;
  return std::string(names.substr(0, names.find(',')));
}

std::string errorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

void quietenLibraries() {
  static std::once_flag quietened;
  std::call_once(quietened, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::unique_ptr<InputFile> openInputFile(const std::string& hostPath, std::string& why) {
  quietenLibraries();
  auto input = std::make_unique<InputFile>();
  input->source = base::RegularFile::open(hostPath);
  if (!input->source.valid()) {
    why = input->source.problem() == base::FileProblem::NotRegular ? "not a regular file" : "the file cannot be opened";
    return nullptr;
  }
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  input->io.reset(avio_alloc_context(buffer, kIoBufferBytes, 0, &input->source, readFromFile, nullptr, seekInFile));
  if (!input->io) {
    av_free(buffer);
    why = "out of memory";
    return nullptr;
  }

  const AVInputFormat* demuxer = nullptr;
  int error = av_probe_input_buffer2(input->io.get(), &demuxer, hostPath.c_str(), nullptr, 0, 0);
  if (error < 0 || !demuxer) {
    why = "the container is not recognised: " + errorText(error);
    return nullptr;
  }
  if (const char* denied = whyDenied(*demuxer)) {
    why = std::string("the container (") + demuxer->name + ") reads other files or addresses, as " + denied;
    return nullptr;
  }

  AVFormatContext* format = avformat_alloc_context();
  if (!format) {
    why = "out of memory";
    return nullptr;
  }
  format->pb = input->io.get();
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->io_open = refuseOtherInputs;
  error = avformat_open_input(&format, hostPath.c_str(), demuxer, nullptr);  // frees `format` when it fails
  if (error < 0) {
    why = "the container cannot be read: " + errorText(error);
    return nullptr;
  }
  input->format.reset(format);
  // What the headers declare is checked before the probe decodes anything sized from it, and what
  // the probe found out after it.
  if (why = beyondBounds(*format); !why.empty()) return nullptr;
  ProbeOptions probe(format->nb_streams);
  error = avformat_find_stream_info(format, probe.perStream.data());
  if (error < 0) {
    why = "the streams cannot be read: " + errorText(error);
    return nullptr;
  }
  if (why = beyondBounds(*format); !why.empty()) return nullptr;
  return input;
}

}  // namespace tl::host::ffmpeg
