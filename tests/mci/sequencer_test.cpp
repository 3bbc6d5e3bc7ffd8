// The sequencer's music against FluidSynth's own rendering of the same file and soundfont.
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <numeric>

#include "host/midi/synth.h"
#include "mci_fixture.h"
#include "runtime/media_timing.h"

namespace tl::test {
namespace {

// Stereo float frames of a sound file, through libsndfile.
std::vector<float> readSoundFile(const fs::path& file, int* rate = nullptr) {
  SF_INFO info{};
  SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
  if (!sound) return {};
  std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
  sf_readf_float(sound, samples.data(), info.frames);
  sf_close(sound);
  if (rate) *rate = info.samplerate;
  if (info.channels == 2) return samples;
  std::vector<float> stereo;
  for (size_t f = 0; f < size_t(info.frames); ++f) stereo.insert(stereo.end(), 2, samples[f * size_t(info.channels)]);
  return stereo;
}

// RMS of the left and right sum over windows of `windowFrames`, for the first `frames` frames.
std::vector<double> envelope(const std::vector<float>& stereo, size_t frames, size_t windowFrames) {
  std::vector<double> rms;
  for (size_t start = 0; start + windowFrames <= frames && (start + windowFrames) * 2 <= stereo.size();
       start += windowFrames) {
    double sum = 0;
    for (size_t f = start; f < start + windowFrames; ++f) {
      double mono = 0.5 * (stereo[f * 2] + stereo[f * 2 + 1]);
      sum += mono * mono;
    }
    rms.push_back(std::sqrt(sum / double(windowFrames)));
  }
  return rms;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  size_t n = std::min(a.size(), b.size());
  double meanA = std::accumulate(a.begin(), a.begin() + long(n), 0.0) / double(n);
  double meanB = std::accumulate(b.begin(), b.begin() + long(n), 0.0) / double(n);
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - meanA) * (b[i] - meanB);
    aa += (a[i] - meanA) * (a[i] - meanA);
    bb += (b[i] - meanB) * (b[i] - meanB);
  }
  return ab / std::sqrt(aa * bb);
}

double totalRms(const std::vector<double>& windows) {
  double sum = 0;
  for (double w : windows) sum += w * w;
  return std::sqrt(sum / double(windows.size()));
}

// Two seconds of three voices: a melody, a bass line and drums.
SmfWriter threeVoiceSong() {
  SmfWriter song(96);  // 120 beats a minute
  song.addNoteTrack(0, 0, {{72, 0, 48}, {74, 48, 48}, {76, 96, 96}, {79, 192, 48}, {77, 240, 48}, {76, 288, 96}});
  song.addNoteTrack(1, 33, {{36, 0, 96}, {43, 96, 96}, {41, 192, 96}, {36, 288, 96}});
  song.addNoteTrack(9, 0, {{36, 0, 24}, {42, 48, 24}, {38, 96, 24}, {42, 144, 24}, {36, 192, 24}, {38, 288, 24}});
  return song;
}

class Sequencer : public MciFixture {
 protected:
  void SetUp() override {
    MciFixture::SetUp();
    // The small soundfont where it is installed keeps the test quick; any General MIDI one will do.
    std::string small = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    auto found = host::midi::findSoundfont(fs::exists(small) ? small : "");
    if (!found) GTEST_SKIP() << "no General MIDI soundfont is installed";
    soundfont_ = *found;
    writeText("win.ini", "[mci]\nsoundfont=" + soundfont_ + "\n");
  }

  // Plays an element to its end and a little beyond; the output.
  std::vector<float> playThrough(const char* element, uint32_t extraMs = 0) {
    MCIDEVICEID id = 0;
    EXPECT_EQ(open(element, id), 0u);
    MCI_PLAY_PARMS play{};
    EXPECT_EQ(mciSendCommand(id, MCI_PLAY, 0, DWORD_PTR(&play)), 0u);
    std::vector<float> out;
    for (int step = 0; step < 1000 && mode(id) == MCI_MODE_PLAY; ++step) {
      auto more = render(10);
      out.insert(out.end(), more.begin(), more.end());
    }
    auto tail = render(extraMs);
    out.insert(out.end(), tail.begin(), tail.end());
    EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
    return out;
  }

  std::string soundfont_;
};

TEST_F(Sequencer, SoundsAsFluidSynthRendersTheSameFile) {
  writeFile("song.mid", threeVoiceSong().smf());
  std::string command = "fluidsynth -ni -q -F '" + path("reference.wav").string() + "' -r 44100 -g " +
                        std::to_string(tl::host::midi::kSynthGain) + " '" + soundfont_ + "' '" +
                        path("song.mid").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<float> reference = readSoundFile(path("reference.wav"));
  std::vector<float> ours = playThrough("C:\\SONG.MID");

  constexpr size_t kSongFrames = 2 * 44100;
  EXPECT_NEAR(double(ours.size() / 2), double(kSongFrames), 441.0 * 2) << "ends with the music, not 2 s later";
  ASSERT_GE(reference.size() / 2, kSongFrames);
  // Both sides run the same synthesizer with the same settings, so the loudness over time must
  // agree closely: envelopes of 20 ms windows correlate above 0.999 and the levels within 0.2 dB
  // (the file may start up to one 64-frame block apart).
  auto ourEnvelope = envelope(ours, kSongFrames - 441, 882);
  auto referenceEnvelope = envelope(reference, kSongFrames - 441, 882);
  EXPECT_GT(totalRms(ourEnvelope), 0.01) << "the music is heard";
  EXPECT_GT(correlation(ourEnvelope, referenceEnvelope), 0.999);
  EXPECT_NEAR(20 * std::log10(totalRms(ourEnvelope) / totalRms(referenceEnvelope)), 0.0, 0.2);
}

TEST_F(Sequencer, RmidAndType0PlayLikeTheirStandardMidiFile) {
  SmfWriter song = threeVoiceSong();
  writeFile("song.mid", song.smf());
  writeFile("song.rmi", song.rmid());
  SmfWriter single(96);
  single.addNoteTrack(0, 0, {{72, 0, 48}, {74, 48, 48}, {76, 96, 96}});
  writeFile("single.mid", single.smf());
  writeFile("single.kar", single.smf());
  // A reused synthesizer may start the file up to one 64-frame block later, so the two renderings
  // agree in their 20 ms envelopes (correlation above 0.999, levels within 0.1 dB), not sample for sample.
  auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
    auto envelopeA = envelope(a, a.size() / 2, 882), envelopeB = envelope(b, b.size() / 2, 882);
    return correlation(envelopeA, envelopeB) > 0.999 &&
           std::fabs(20 * std::log10(totalRms(envelopeA) / totalRms(envelopeB))) < 0.1;
  };
  auto plain = playThrough("C:\\SONG.MID", 100);
  auto rmid = playThrough("C:\\SONG.RMI", 100);
  EXPECT_EQ(rmid.size(), plain.size());
  EXPECT_TRUE(same(rmid, plain)) << "the RMID's data chunk is the same file";
  auto type0 = playThrough("C:\\SINGLE.MID", 100);
  EXPECT_GT(totalRms(envelope(type0, type0.size() / 2, 882)), 0.005);
  EXPECT_TRUE(same(playThrough("C:\\SINGLE.KAR", 100), type0));
  SmfWriter late(96);
  late.addNoteTrack(0, 0, {{60, 96, 96}});  // silent for its first half second
  writeFile("late.mid", late.smf());
  auto lateStart = playThrough("C:\\LATE.MID");
  lateStart.resize(44100 * 2 * 4 / 10);
  EXPECT_LT(totalRms(envelope(lateStart, lateStart.size() / 2, 882)), 1e-6) << "nothing of the earlier files is left";
}

TEST_F(Sequencer, PauseSilencesTheMusicAndResumeGoesOnFromThere) {
  SmfWriter song(96);
  song.addNoteTrack(0, 0, {{60, 0, 192}, {67, 192, 192}});  // a note in each second
  writeFile("two.mid", song.smf());
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\TWO.MID", id), 0u);
  MCI_PLAY_PARMS play{};
  ASSERT_EQ(mciSendCommand(id, MCI_PLAY, 0, DWORD_PTR(&play)), 0u);
  auto before = render(500);
  ASSERT_EQ(mciSendCommand(id, MCI_PAUSE, 0, DWORD_PTR(&play)), 0u);
  render(1500);  // the released note and the reverb die away
  auto paused = render(200);
  ASSERT_EQ(mciSendCommand(id, MCI_PLAY, 0, DWORD_PTR(&play)), 0u);
  // FluidSynth releases the notes sounding at a pause and does not strike them again, so the
  // rest of the first second is quiet and the second note comes half a second after the resume.
  auto restOfFirst = render(400);
  auto second = render(500);
  uint32_t ms = 900;
  while (mode(id) == MCI_MODE_PLAY && ms < 3000) {
    render(10);
    ms += 10;
  }
  double playing = totalRms(envelope(before, 22050, 882));
  EXPECT_GT(playing, 0.005);
  EXPECT_LT(totalRms(envelope(paused, paused.size() / 2, 882)), playing / 1000) << "more than 60 dB down while paused";
  EXPECT_LT(totalRms(envelope(restOfFirst, restOfFirst.size() / 2, 882)), playing / 1000);
  EXPECT_GT(totalRms(envelope(second, second.size() / 2, 882)), playing / 2) << "the second note sounds";
  EXPECT_NEAR(500 + ms, 2000, 30) << "the rest of the music, not all of it again";
}

// A seek from the middle of a held note into a silent stretch: nothing goes on sounding there (the
// note's release was passed over), and the next note comes when the tempo map puts it, 2.5 s
// after 4.5 s, at 60 beats a minute; read at the first tempo, 4.5 s would be past that note.
TEST_F(Sequencer, ASeekSilencesTheHeldNotesAndPlaysOnFromTheTimeSought) {
  writeFile("tempo.mid", testdata::tempoChangeSong().smf());
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\TEMPO.MID", id), 0u);
  MCI_PLAY_PARMS play{};
  ASSERT_EQ(mciSendCommand(id, MCI_PLAY, 0, DWORD_PTR(&play)), 0u);
  auto held = render(500);
  EXPECT_EQ(runtime::currentMediaTiming().lengthUs, 8'000'000) << "the desktop's length, through the tempo map";
  ASSERT_TRUE(mmsystem::seekOpenDevice(4'500'000));
  EXPECT_EQ(runtime::currentMediaTiming().positionUs, 4'500'000);
  auto after = render(3000);
  EXPECT_EQ(mode(id), DWORD(MCI_MODE_PLAY));
  const double playing = totalRms(envelope(held, held.size() / 2, 882));
  ASSERT_GT(playing, 0.005);
  // 20 ms windows: the reverb has died away within 1.5 s; the note is due at window 125.
  auto windows = envelope(after, after.size() / 2, 882);
  const std::vector<double> quiet(windows.begin() + 75, windows.begin() + 124);
  EXPECT_LT(totalRms(quiet), playing / 1000) << "more than 60 dB down where nothing plays";
  size_t onset = 75;  // after the quiet
  while (onset < windows.size() && windows[onset] < playing / 10) ++onset;
  EXPECT_NEAR(double(onset), 125, 1) << "the next note, in 20 ms windows after the seek";
  uint32_t ms = 3000;
  for (; ms < 6000 && mode(id) == MCI_MODE_PLAY; ms += 10) render(10);
  EXPECT_NEAR(ms, 3500, 30) << "the music ends at its last event, 8 s";
}

}  // namespace
}  // namespace tl::test
