// The digital-audio device against libsndfile's own decoding of files made with sox.
#include <sndfile.h>

#include <cmath>
#include <cstdlib>

#include "mci_fixture.h"

namespace tl::test {
namespace {

struct Decoded {
  std::vector<float> samples;  // interleaved, as the file has them
  int channels = 0;
  int rate = 0;
};

// A file sf_open cannot open gives an empty Decoded with zero channels. Otherwise room for every
// frame is allocated, then trimmed to what sf_readf_float actually read.
Decoded decodeWithLibsndfile(const fs::path& file) {
  SF_INFO info{};
  SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
  if (!sound) return {};
  Decoded decoded{std::vector<float>(size_t(info.frames) * size_t(info.channels)), info.channels, info.samplerate};
  decoded.samples.resize(size_t(sf_readf_float(sound, decoded.samples.data(), info.frames)) * size_t(info.channels));
  sf_close(sound);
  return decoded;
}

// The mixer's stereo from the file's channels: mono to both sides, more than two averaged,
// the even channels to the left and the odd ones to the right.
std::vector<float> expectedStereo(const Decoded& decoded) {
  // With four channels, left is (c0 + c2) / 2 and right is (c1 + c3) / 2. With three channels,
  // left is (c0 + c2) / 2, since (3 + 1) / 2 = 2, and right is c1 / 1.
  std::vector<float> stereo;
  size_t frames = decoded.samples.size() / size_t(decoded.channels);
  for (size_t f = 0; f < frames; ++f) {
    const float* in = decoded.samples.data() + f * size_t(decoded.channels);
    if (decoded.channels <= 2) {
      stereo.push_back(in[0]);
      // Mono gives in[0] twice. Stereo gives in[0] and in[1].
      stereo.push_back(in[decoded.channels - 1]);
      continue;
    }
    float left = 0, right = 0;
    for (int c = 0; c < decoded.channels; ++c) (c % 2 ? right : left) += in[c];
    stereo.push_back(left / float((decoded.channels + 1) / 2));
    stereo.push_back(right / float(decoded.channels / 2));
  }
  return stereo;
}

class DigitalAudio : public MciFixture {
 protected:
  void sox(const std::string& arguments) {
    // "-n" gives sox a null input, so the synth effect makes the whole file. Anything sox prints
    // is thrown away, and only its exit status is checked.
    std::string command = "sox -n " + arguments + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Plays an element to its end; the output up to the end notification.
  std::vector<float> playThrough(const std::string& element) {
    MCIDEVICEID id = 0;
    EXPECT_EQ(open(element.c_str(), id), 0u) << element;
    MCI_PLAY_PARMS play{};
    play.dwCallback = 0x2A;
    EXPECT_EQ(mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&play)), 0u);
    std::vector<float> out;
    // Renders 10 ms at a time while the device plays, at most 1000 steps, which is 10 s of audio,
    // so a play that never ends cannot hang the test.
    for (int step = 0; step < 1000 && mode(id) == MCI_MODE_PLAY; ++step) {
      auto more = render(10);
      out.insert(out.end(), more.begin(), more.end());
    }
    EXPECT_EQ(mode(id), DWORD(MCI_MODE_STOP));
    // Exactly one notification: the play's own end.
    EXPECT_EQ(notifications(id).size(), 1u);
    EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
    return out;
  }
};

TEST_F(DigitalAudio, PlaysWhatLibsndfileDecodesSampleForSample) {
  struct Case {
    const char* file;
    const char* soxOutput;
  } cases[] = {
      {"tone.ogg", "-r 44100 -c 2 tone.ogg synth 0.4 sine 440 sine 660"},
      {"tone.flac", "-r 44100 -c 2 -b 16 tone.flac synth 0.4 sine 440 sine 660"},
      {"mono.flac", "-r 44100 -c 1 -b 24 mono.flac synth 0.3 sine 523"},
      {"four.flac", "-r 44100 -c 4 -b 16 four.flac synth 0.3 sine 100 sine 200 sine 300 sine 400"},
      {"tone.aiff", "-r 44100 -c 2 -b 16 tone.aiff synth 0.3 square 220"},
      {"tone.au", "-r 44100 -c 1 tone.au synth 0.3 sine 330"},
      {"tone.caf", "-r 44100 -c 2 -b 16 tone.caf synth 0.3 sine 330"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The lambda confines an ASSERT failure to this case, and the loop goes on with the next file.
    [&] {
      std::string arguments = c.soxOutput;
      // Swaps the bare file name in the sox arguments for the quoted full path inside the temp
      // tree.
      arguments.replace(arguments.find(c.file), strlen(c.file), "'" + path(c.file).string() + "'");
      sox(arguments);
      auto expected = expectedStereo(decodeWithLibsndfile(path(c.file)));
      ASSERT_FALSE(expected.empty()) << c.file;
      auto played = playThrough(std::string("C:\\") + c.file);
      // The end is noticed in the 10 ms step that renders the last frame; the rest of it is silence.
      ASSERT_GE(played.size(), expected.size()) << c.file;
      // 441 × 2 is one 10 ms step of stereo samples at 44,100 Hz, the most silence the last step
      // can add.
      EXPECT_LT(played.size() - expected.size(), 441u * 2) << c.file;
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin())) << c.file;
      EXPECT_TRUE(std::all_of(played.begin() + long(expected.size()), played.end(), [](float s) { return s == 0; }));
    }();
  }
}

TEST_F(DigitalAudio, ResamplesToTheMixersRateKeepingPitchLengthAndLevel) {
  // A 22,050 Hz mono file at half volume, so the mixer must double the rate.
  sox("-r 22050 -c 1 -b 16 '" + path("low.flac").string() + "' synth 0.5 sine 440 vol 0.5");
  auto played = playThrough("C:\\LOW.FLAC");
  size_t frames = played.size() / 2;
  EXPECT_NEAR(double(frames), 0.5 * 44100, 441.0) << "half a second at 44,100 Hz";
  // Count rising zero crossings of the left side in the steady middle 0.4 s.
  size_t begin = 2205, end = std::min<size_t>(frames, 2205 + 17640);
  int crossings = 0;
  double sumSquares = 0;
  for (size_t f = begin; f < end; ++f) {
    // Starts at frame 2205, so f - 1 is never below 0.
    if (played[(f - 1) * 2] < 0 && played[f * 2] >= 0) ++crossings;
    sumSquares += double(played[f * 2]) * played[f * 2];
  }
  double seconds = double(end - begin) / 44100;
  EXPECT_NEAR(crossings / seconds, 440.0, 3.0);
  // A sine of amplitude 0.5 has an RMS of 0.5 / √2 ≈ 0.354, so the level survives resampling.
  EXPECT_NEAR(std::sqrt(sumSquares / double(end - begin)), 0.5 / std::sqrt(2.0), 0.01);
}

TEST_F(DigitalAudio, ATruncatedFileEndsEarlyWithoutHanging) {
  sox("-r 44100 -c 2 -b 16 '" + path("whole.flac").string() + "' synth 1.0 sine 440");
  auto size = fs::file_size(path("whole.flac"));
  fs::copy_file(path("whole.flac"), path("cut.flac"));
  // Cutting the file to half its bytes removes part of the second of audio.
  fs::resize_file(path("cut.flac"), size / 2);
  auto played = playThrough("C:\\CUT.FLAC");
  // playThrough has already checked that the play stops and notifies once. Here the output only
  // has to be shorter than the full 44,100 frames.
  EXPECT_LT(played.size() / 2, size_t(44100));
}

}  // namespace
}  // namespace tl::test
