// Seeking in the sources the desktop's controls move: libsndfile's files, FFmpeg's and a tracker
// module. A seek lands where it asks (the frames left to the end say so), and a source read to
// its end plays again from the start after a seek there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/decode/stream_decoder.h"
#include "host/ffmpeg/audio_decoder.h"
#include "host/module/module_decoder.h"
#include "support/builders/module.h"

namespace {

namespace fs = std::filesystem;
using Open = std::function<std::unique_ptr<tl::audio::FrameSource>(const std::string&)>;

constexpr int kRateHz = 44100;
constexpr size_t kBlock = 4096;

struct SeekCase {
  const char* name;
  const char* file;
  const char* make;  // the shell command that writes the file to $OUT; empty: the module
  Open open;
  double toleranceSeconds;  // how far the seek may land from where it asked
  bool replaysStart;        // a seek to 0 gives the opening frames again
};

void PrintTo(const SeekCase& c, std::ostream* out) { *out << c.name; }

std::unique_ptr<tl::audio::FrameSource> openSndfile(const std::string& path) {
  return tl::host::decode::StreamDecoder::open(path);
}
std::unique_ptr<tl::audio::FrameSource> openLibav(const std::string& path) {
  return tl::host::ffmpeg::AudioDecoder::open(path, kRateHz);
}
std::unique_ptr<tl::audio::FrameSource> openModule(const std::string& path) {
  return tl::host::module::ModuleDecoder::open(path, kRateHz);
}

const SeekCase kCases[] = {
    {"Wave", "tone.wav", "sox -n -r 44100 -c 2 \"$OUT\" synth 2 sine 440", openSndfile, 0.001, true},
    {"OggVorbis", "tone.ogg", "sox -n -r 44100 -c 2 \"$OUT\" synth 2 sine 440", openSndfile, 0.01, true},
    {"AacInM4a", "tone.m4a", "ffmpeg -v error -f lavfi -i sine=f=440:d=2 -ac 2 -c:a aac \"$OUT\"", openLibav, 0.03,
     true},
    // A rewind to Opus's start skips no pre-roll: its first few milliseconds differ.
    {"OpusInWebm", "tone.webm", "ffmpeg -v error -f lavfi -i sine=f=440:d=2 -ac 2 -c:a libopus \"$OUT\"", openLibav,
     0.03, false},
    // libopenmpt lands on the start of a row (120 ms here).
    {"Module", "tune.mod", "", openModule, 0.12, true},
};

std::vector<float> readFrames(tl::audio::FrameSource& source, size_t frames) {
  std::vector<float> stereo(frames * 2, 0.0f);
  stereo.resize(source.read(stereo.data(), frames) * 2);
  return stereo;
}

size_t framesToEnd(tl::audio::FrameSource& source) {
  std::vector<float> stereo(kBlock * 2);
  size_t frames = 0;
  while (size_t got = source.read(stereo.data(), kBlock)) {
    frames += got;
    std::fill(stereo.begin(), stereo.end(), 0.0f);
  }
  return frames;
}

class SourceSeek : public ::testing::TestWithParam<SeekCase> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tonlark-seek-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / GetParam().file).string();
    if (*GetParam().make) {
      const std::string command = "OUT='" + path_ + "' sh -c '" + GetParam().make + "' 2>/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << GetParam().make;
    } else {
      const testdata::Bytes bytes = testdata::modFile(testdata::sawtoothTune());
      std::ofstream(path_, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::string path_;
};

TEST_P(SourceSeek, LandsWhereAskedAndPlaysAgainFromTheStart) {
  const SeekCase& c = GetParam();
  auto source = c.open(path_);
  ASSERT_TRUE(source);
  ASSERT_TRUE(source->canSeek());
  const double rate = source->rateHz();
  const std::vector<float> opening = readFrames(*source, kBlock);
  ASSERT_EQ(opening.size(), kBlock * 2);
  const size_t whole = kBlock + framesToEnd(*source);
  ASSERT_TRUE(source->finished());

  // Forward from the start and back from the end, in the source's own frames.
  for (double fraction : {0.75, 0.25}) {
    SCOPED_TRACE(fraction);
    const auto at = size_t(double(whole) * fraction);
    ASSERT_TRUE(source->seek(at));
    EXPECT_NEAR(double(framesToEnd(*source)), double(whole - at), c.toleranceSeconds * rate);
  }

  ASSERT_TRUE(source->seek(0));
  EXPECT_FALSE(source->finished());
  if (!c.replaysStart) return;
  const std::vector<float> again = readFrames(*source, kBlock);
  ASSERT_EQ(again.size(), opening.size());
  double signal = 0, difference = 0;
  for (size_t i = 0; i < opening.size(); ++i) {
    signal += double(opening[i]) * opening[i];
    difference += double(again[i] - opening[i]) * (again[i] - opening[i]);
  }
  EXPECT_GT(signal, 0.0);
  EXPECT_LT(difference, signal * 1e-3) << "the start plays as it did the first time";
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceSeek, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SeekCase>& param) { return std::string(param.param.name); });

}  // namespace
