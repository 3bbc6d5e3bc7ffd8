// The wave mapper's decoders and rate converter against sox: files made by sox in every format
// the mapper plays, read with mmio, played through the device into the wav: capture, and
// compared with sox's own conversion of the same file to the capture format.
#include <sndfile.h>

#include <cmath>
#include <cstdlib>

#include "kernel/dos_path.h"
#include "support/builders/mmio_wave.h"
#include "wave/wave_fixture.h"

namespace wavetest {
namespace {

std::vector<int16_t> readReference(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

bool sox(const std::string& arguments) { return std::system(("sox -D " + arguments + " 2>/dev/null").c_str()) == 0; }

struct DecodeCase {
  const char* name;
  const char* soxFormat;  // how sox writes the source file
  const char* synth;      // what it holds
  // Signal-to-difference ratio in dB that the capture must reach against sox's conversion; 0: bit
  // for bit: 16-bit, IMA and MS ADPCM sources at 44,100 Hz come out exactly as sox decodes them. Resampled ones differ
  // from sox's own converter near the band edge, where 8-bit, law and ADPCM sources carry their quantisation noise: 45
  // to 50 dB for those, 70 to 100 dB for the fine formats.
  double minimumSnrDb;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

// Two tones well inside every source's band, so the rate converters' pass bands agree.
constexpr const char* kMonoTones = "synth 0.25 sine 440 sine 1250 remix 1,2 vol 0.45";
constexpr const char* kStereoTones = "synth 0.25 sine 440 sine 1250 vol 0.9";

const DecodeCase kCases[] = {
    {"Pcm16Stereo44k", "-r 44100 -c 2 -b 16 -e signed-integer", kStereoTones, 0},
    {"Pcm8Mono11k", "-r 11025 -c 1 -b 8 -e unsigned-integer", kMonoTones, 50},
    {"Pcm8Mono10989", "-r 10989 -c 1 -b 8 -e unsigned-integer", kMonoTones, 50},  // interpolated filter rows
    {"Pcm24Stereo48k", "-r 48000 -c 2 -b 24 -e signed-integer", kStereoTones, 80},
    {"Pcm32Stereo96k", "-r 96000 -c 2 -b 32 -e signed-integer", kStereoTones, 80},
    {"Float32Mono22k", "-r 22050 -c 1 -b 32 -e floating-point", kMonoTones, 70},
    {"Float64Stereo44k", "-r 44100 -c 2 -b 64 -e floating-point", kStereoTones, 100},
    {"MuLaw8k", "-r 8000 -c 1 -e mu-law", kMonoTones, 50},
    {"ALaw8k", "-r 8000 -c 1 -e a-law", kMonoTones, 50},
    {"ImaAdpcmMono22k", "-r 22050 -c 1 -e ima-adpcm", kMonoTones, 45},
    {"ImaAdpcmStereo44k", "-r 44100 -c 2 -e ima-adpcm", kStereoTones, 0},
    {"MsAdpcmStereo22k", "-r 22050 -c 2 -e ms-adpcm", kStereoTones, 50},
    {"MsAdpcmMono44k", "-r 44100 -c 1 -e ms-adpcm", kMonoTones, 0},
};

double snrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& actual, size_t samples) {
  double signal = 0.0, noise = 0.0;
  for (size_t i = 0; i < samples; ++i) {
    signal += static_cast<double>(reference[i]) * reference[i];
    const double difference = static_cast<double>(actual[i]) - reference[i];
    noise += difference * difference;
  }
  return noise == 0.0 ? INFINITY : 10.0 * std::log10(signal / noise);
}

class DecodeTest : public WaveFixture, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeTest, CaptureMatchesSoxWithinTheStatedTolerance) {
  const DecodeCase& c = GetParam();
  const fs::path source = capturePath().parent_path() / (std::string("tl-source-") + c.name + ".wav");
  const fs::path reference = capturePath().parent_path() / (std::string("tl-reference-") + c.name + ".wav");
  ASSERT_TRUE(sox(std::string("-n ") + c.soxFormat + " " + source.string() + " " + c.synth)) << "sox is missing";
  ASSERT_TRUE(sox(source.string() + " -r 44100 -c 2 -b 16 -e signed-integer " + reference.string()));
  tl::kernel::setDriveTable({{'Z', "/"}});
  tl::kernel::setCurrentDrive('Z');
  std::optional<testdata::WaveImage> wave = testdata::readWaveWithMmio(source.string());
  ASSERT_TRUE(wave);
  std::vector<int16_t> expected = readReference(reference);
  fs::remove(source);
  fs::remove(reference);
  ASSERT_FALSE(expected.empty());

  HWAVEOUT handle = 0;
  ASSERT_EQ(open(handle, wave->format), MMSYSERR_NOERROR);
  WAVEHDR header;
  ASSERT_EQ(submit(handle, header, wave->data), MMSYSERR_NOERROR);
  advance(400);
  ASSERT_EQ(posted(MM_WOM_DONE).size(), 1u);
  waveOutUnprepareHeader(handle, &header, sizeof header);
  waveOutClose(handle);
  tl::kernel::resetDrives();

  std::vector<int16_t> actual = captured();
  // sox's converter may end a frame or two earlier or later; the sound itself must match.
  const size_t compared = std::min(expected.size(), actual.size()) - 8;
  ASSERT_GT(compared, 2u * 10000);
  if (c.minimumSnrDb == 0) {
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + compared, actual.begin()));
  } else {
    EXPECT_GE(snrDb(expected, actual, compared), c.minimumSnrDb);
  }
  // Nothing after the block but silence.
  const size_t frames = expected.size() / 2;
  EXPECT_TRUE(std::all_of(actual.begin() + 2 * (frames + 4), actual.end(), [](int16_t s) { return s == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(WaveFixture, MonoIsCopiedToBothSidesAndSurroundFoldsToStereo) {
  const std::vector<std::pair<uint16_t, std::vector<int16_t>>> layouts = {
      {1, {1000}}, {6, {1000, 2000, 3000, 4000, 500, 600}},  // FL FR FC LFE BL BR
  };
  for (const auto& [channels, frame] : layouts) {
    SCOPED_TRACE(channels);
    [&] {
      const Bytes format = testdata::pcmFormat(channels, 44100, 16);
      std::vector<int16_t> samples;
      for (int i = 0; i < 441; ++i) samples.insert(samples.end(), frame.begin(), frame.end());
      const size_t start = captured().size();
      HWAVEOUT handle = 0;
      ASSERT_EQ(open(handle, format), MMSYSERR_NOERROR);
      WAVEHDR header;
      const Bytes data = pcm16(samples);
      ASSERT_EQ(submit(handle, header, data), MMSYSERR_NOERROR);
      advance(10);
      std::vector<int16_t> out = captured();
      ASSERT_GE(out.size(), start + 2);
      if (channels == 1) {
        EXPECT_EQ(out[start], 1000);
        EXPECT_EQ(out[start + 1], 1000);
      } else {
        // Each side: its front, centre and back at -3 dB, LFE left out, scaled by 1 / (1 + 2 * 0.7071).
        const double scale = 1.0 / (1.0 + 2 * 0.70710678);
        EXPECT_NEAR(out[start], (1000 + 0.70710678 * (3000 + 500)) * scale, 1.0);
        EXPECT_NEAR(out[start + 1], (2000 + 0.70710678 * (3000 + 600)) * scale, 1.0);
      }
      waveOutUnprepareHeader(handle, &header, sizeof header);
      waveOutClose(handle);
    }();
  }
}

}  // namespace
}  // namespace wavetest
