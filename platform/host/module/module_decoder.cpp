/*
 * Decodes tracker modules with libopenmpt into interleaved float stereo at a chosen rate, inside
 * the host module that exports OpenmptLibrary. open reads the whole file under a 256 MB cap and
 * builds the openmpt::module to play once and then fade out. Reads go through a StereoChunk that
 * calls renderChunk whenever its chunk of up to 1024 frames is used up. A seek moves libopenmpt's
 * position and drops the chunk already rendered. tonlark_module offers the library through
 * offerHostModule.
 */
#include "host/module/module_decoder.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <map>

#include "audio/stereo_chunk.h"
#include "base/regular_file.h"

namespace tl::host::module {
namespace {
constexpr size_t kChunkFrames = 1024;
// Far beyond any module written by hand or tracker; the file is held in memory while it loads.
constexpr size_t kMaxModuleBytes = size_t(256) << 20;

// The TooLarge text matches kMaxModuleBytes, which is 256 << 20 bytes.
const char* problemText(base::FileProblem problem) {
  switch (problem) {
    case base::FileProblem::NotRegular:
      return "not a regular file";
    case base::FileProblem::TooLarge:
      return "larger than 256 MB";
    default:
      return "the file cannot be opened";
  }
}
}  // namespace

std::vector<std::string> supportedExtensions() {
  // Lowercased, because readsModuleExtension matches exactly.
  std::vector<std::string> lower = openmpt::get_supported_extensions();
  for (auto& extension : lower)
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
  return lower;
}

class OpenmptDecoder final : public ModuleDecoder {
 public:
  explicit OpenmptDecoder(int sampleRateHz);
  // Null when the file cannot be read or libopenmpt refuses it, with the reason in `why` when that
  // is given.
  static std::unique_ptr<ModuleDecoder> open(const std::string& hostPath, int sampleRateHz, std::string* why);
  size_t read(float* stereo, size_t frames) override;
  bool finished() override;
  // A module that fails to load is reported by open, so a decoder never reports failure.
  bool failed() const override { return false; }
  // The song once through; in whole milliseconds, as libopenmpt's length rounds to them.
  uint64_t lengthFrames() const override;
  uint32_t rateHz() const override { return uint32_t(sampleRateHz_); }
  runtime::MediaTags tags() const override;
  bool seek(uint64_t frame) override;
  bool canSeek() const override { return true; }

 private:
  bool renderChunk();
  std::ostream discardedLog_{nullptr};  // libopenmpt's warnings, dropped; declared first to outlive the song
  std::unique_ptr<openmpt::module> song_;
  int sampleRateHz_ = 0;
  audio::StereoChunk chunk_{kChunkFrames};  // one rendered chunk
  // Set when libopenmpt gives no more frames, and cleared only by seek.
  bool ended_ = false;
};

OpenmptDecoder::OpenmptDecoder(int sampleRateHz) : sampleRateHz_(sampleRateHz) {}

std::unique_ptr<ModuleDecoder> OpenmptDecoder::open(const std::string& hostPath, int sampleRateHz, std::string* why) {
  std::string bytes;
  if (base::FileProblem problem = base::readRegularFile(hostPath, bytes, kMaxModuleBytes);
      problem != base::FileProblem::None) {
    if (why) *why = problemText(problem);
    return nullptr;
  }
  std::unique_ptr<OpenmptDecoder> decoder(new OpenmptDecoder(sampleRateHz));
  // Once through, then a short fade of what still sounds: never the library's endless repeat.
  const std::map<std::string, std::string> settings{{"play.at_end", "fadeout"}};
  try {
    // The openmpt::module constructor throws on data it cannot load, which ends in the catch
    // below.
    decoder->song_ =
        std::make_unique<openmpt::module>(bytes.data(), bytes.data() + bytes.size(), decoder->discardedLog_, settings);
    // A repeat count of 0 plays the song once.
    decoder->song_->set_repeat_count(0);
  } catch (const std::exception& error) {
    if (why) *why = error.what();
    return nullptr;
  }
  return decoder;
}

size_t OpenmptDecoder::read(float* stereo, size_t frames) {
  // StereoChunk hands out the frames it holds and calls renderChunk for more. A false return from
  // renderChunk ends the read.
  return chunk_.read(stereo, frames, [this] { return renderChunk(); });
}

// Tries one more render once the chunk is drained. A chunk rendered here is kept for the next
// read.
bool OpenmptDecoder::finished() { return chunk_.drained() && !renderChunk(); }

uint64_t OpenmptDecoder::lengthFrames() const {
  double seconds = song_->get_duration_seconds();
  if (!std::isfinite(seconds) || seconds < 0) return 0;
  // Rounded to the nearest millisecond and capped at 2^32 - 1 ms. At 44100 Hz, 1.001 s gives ms =
  // 1001 and (1001 * 44100 + 999) / 1000 = 44145 frames.
  const auto ms = uint64_t(std::min(seconds * 1000.0 + 0.5, 4294967295.0));
  // The fewest frames that still make `ms` whole milliseconds.
  return (ms * uint64_t(sampleRateHz_) + 999) / 1000;
}

runtime::MediaTags OpenmptDecoder::tags() const {
  runtime::MediaTags tags;
  tags.title = runtime::cutTagText(song_->get_metadata("title"));
  tags.artist = runtime::cutTagText(song_->get_metadata("artist"));
  return tags;
}

bool OpenmptDecoder::seek(uint64_t frame) {
  try {
    // libopenmpt seeks in seconds, so frame 88200 at 44100 Hz becomes 2.0 s.
    song_->set_position_seconds(double(frame) / sampleRateHz_);
  } catch (const std::exception&) {
    return false;
  }
  chunk_.filled(0);  // the frames rendered before the seek are not heard
  // Lets renderChunk run again after the song had ended.
  ended_ = false;
  return true;
}

bool OpenmptDecoder::renderChunk() {
  if (ended_) return false;
  // Zero frames means the song and its fadeout are over.
  size_t frames = song_->read_interleaved_stereo(sampleRateHz_, kChunkFrames, chunk_.data());
  if (frames == 0) {
    ended_ = true;
    return false;
  }
  chunk_.filled(frames);
  return true;
}

class OpenmptLibrary final : public ModuleLibrary {
 public:
  std::unique_ptr<ModuleDecoder> open(const std::string& hostPath, int sampleRateHz, std::string* why) const override {
    return OpenmptDecoder::open(hostPath, sampleRateHz, why);
  }
  std::vector<std::string> extensions() const override { return supportedExtensions(); }
};

}  // namespace tl::host::module

// Exported unmangled so the loader can find it. The static library lives for the whole process.
extern "C" __attribute__((visibility("default"))) void* tonlark_module(const tl::runtime::HostModuleAbi* wanted) {
  static tl::host::module::OpenmptLibrary library;
  return tl::runtime::offerHostModule<tl::host::module::ModuleLibrary>(library, *wanted);
}
