#include "input_file.h"

extern "C" {
#include <libavutil/log.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <string_view>

namespace tl::host::ffmpeg {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;

// Demuxers that read one self-contained local file. Everything else FFmpeg offers (hls, dash,
// concat, image2, the playlist and manifest readers, devices, network formats) is refused.
constexpr std::array<std::string_view, 28> kSingleFileDemuxers{
    "mov", "asf", "matroska", "ape",   "wv",  "ac3", "eac3", "aac",  "ogg",    "flac", "mp3", "wav", "w64", "aiff",
    "caf", "au",  "dts",      "dtshd", "tta", "tak", "mpc",  "mpc8", "truehd", "mlp",  "amr", "dsf", "avi", "mpeg",
};

bool isSingleFileDemuxer(const char* names) {
  std::string_view first(names);
  first = first.substr(0, first.find(','));
  return std::find(kSingleFileDemuxers.begin(), kSingleFileDemuxers.end(), first) != kSingleFileDemuxers.end();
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
  if (!isSingleFileDemuxer(demuxer->name)) {
    why = std::string("the container (") + demuxer->name + ") can refer to other files or addresses";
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
  error = avformat_find_stream_info(format, nullptr);
  if (error < 0) {
    why = "the streams cannot be read: " + errorText(error);
    return nullptr;
  }
  return input;
}

}  // namespace tl::host::ffmpeg
