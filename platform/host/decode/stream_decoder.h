// Compressed and uncompressed sound files (Ogg Vorbis, Opus, FLAC, MP3, AIFF, AU, CAF, ...)
// decoded by libsndfile a chunk at a time as the mixer asks for output, and converted to the
// mixer's 44,100 Hz stereo. The file is never held in memory whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;
typedef struct _SDL_AudioStream SDL_AudioStream;

namespace tl::host::decode {

// Not thread-safe: its owner serialises every call (the audio thread renders, the program's
// thread starts and halts).
class StreamDecoder {
 public:
  // Null when libsndfile cannot open or decode the file; `why` then holds libsndfile's reason.
  static std::unique_ptr<StreamDecoder> open(const std::string& hostPath, std::string* why = nullptr);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // Plays on from the current position.
  void start();
  // Stops where it is; the position is kept.
  void halt();
  // Adds up to `frames` stereo frames to `mix` while playing.
  void render(float* mix, size_t frames);

  bool playing() const { return playing_; }
  bool atEnd() const { return atEnd_; }
  // The stream broke off before its announced length.
  bool failed() const { return failed_; }
  int sourceRateHz() const { return sourceRateHz_; }
  int sourceChannels() const { return channels_; }

 private:
  StreamDecoder() = default;
  // Empties the consumed queue and fills it with the next output frames; false at the end.
  bool nextChunk();
  // Decodes the next chunk into the queue (the resampler may hold it back); false when nothing more comes.
  bool refill();
  void queueStereo(const float* stereo, size_t frames);

  SNDFILE* file_ = nullptr;
  SDL_AudioStream* resampler_ = nullptr;  // null when the file is already at the mixer's rate
  int sourceRateHz_ = 0;
  int channels_ = 0;
  int64_t framesLeft_ = 0;
  std::vector<float> decoded_;   // one chunk as the file has it
  std::vector<float> stereo_;    // the same chunk as stereo
  std::vector<float> queue_;     // output frames decoded ahead, from queueStart_ on
  size_t queueStart_ = 0;
  bool inputDone_ = false;
  bool playing_ = false;
  bool atEnd_ = false;
  bool failed_ = false;
};

}  // namespace tl::host::decode
