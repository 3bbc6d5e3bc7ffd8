// The sequencer rendering a three-minute, eight-track MIDI file against FluidSynth's own fast
// renderer with the same soundfont, whole process against whole process (wall, and CPU from wait4),
// the medians of interleaved runs:
//
//   ours:   the player on the virtual clock, headless, the file named on its command line, its
//           output captured to a WAVE file (soundfont load included)
//   theirs: fluidsynth -ni -F out.wav SOUNDFONT file.mid
//
//   bench_midi [SOUNDFONT]   (aim: ours / theirs <= 1.1)
//
// It also reports the loudness of our rendering (peak and RMS in dBFS) beside that of a WAVE file
// normalised as music usually is, peaks near full scale and an RMS about 16 dB below: MIDI should
// sound about as loud as the WAVE files of a queue, and never clip.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/midi/synth.h"
#include "support/builders/capture.h"
#include "support/builders/midi.h"
#include "support/measure.h"
#include "support/player_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 5;
constexpr uint16_t kDivision = 480;
constexpr uint32_t kBeats = 360;  // three minutes at 120 beats a minute

using Event = testdata::SmfWriter::Event;

// One instrument playing `pattern` (semitones over `root`, -1 a rest) in notes of `step` ticks,
// moving through a I-vi-IV-V progression every four beats.
std::vector<Event> voice(int channel, int program, int root, uint32_t step, std::vector<int> pattern, int velocity) {
  static const int kProgression[] = {0, 9, 5, 7};
  std::vector<Event> events{{0, {uint8_t(0xC0 | channel), uint8_t(program)}}};
  size_t index = 0;
  for (uint32_t tick = 0; tick < kBeats * kDivision; tick += step, ++index) {
    int interval = pattern[index % pattern.size()];
    if (interval < 0) continue;
    int pitch = root + kProgression[(tick / (4 * kDivision)) % 4] + interval;
    int accent = velocity - int(index % 4) * 6;
    events.push_back({tick, {uint8_t(0x90 | channel), uint8_t(pitch), uint8_t(accent)}});
    events.push_back({tick + step - step / 8, {uint8_t(0x80 | channel), uint8_t(pitch), 0}});
  }
  return events;
}

std::vector<Event> drums() {
  std::vector<Event> events;
  for (uint32_t eighth = 0; eighth < kBeats * 2; ++eighth) {
    uint32_t tick = eighth * kDivision / 2;
    std::vector<int> hits{42};
    if (eighth % 4 == 0) hits.push_back(36);
    if (eighth % 4 == 2) hits.push_back(38);
    if (eighth % 32 == 0) hits.push_back(49);
    for (int note : hits) {
      events.push_back({tick, {0x99, uint8_t(note), 100}});
      events.push_back({tick + kDivision / 4, {0x89, uint8_t(note), 0}});
    }
  }
  return events;
}

std::vector<uint8_t> song() {
  std::vector<std::vector<Event>> voices{
      voice(0, 0, 60, kDivision / 2, {0, 4, 7, 12, 7, 4, 0, -1}, 96),    // piano
      voice(1, 33, 36, kDivision, {0, 0, 7, 5}, 104),                    // bass
      voice(2, 48, 48, kDivision * 4, {0}, 70),                          // strings, root
      voice(3, 48, 52, kDivision * 4, {0}, 66),                          // strings, third
      voice(4, 25, 64, kDivision / 4, {0, 7, 12, 7, 4, 7, 12, 16}, 80),  // guitar arpeggio
      voice(5, 61, 72, kDivision * 2, {0, -1, 5, 7}, 90),                // brass stabs
      voice(6, 73, 76, kDivision, {0, 2, 4, 7, 9, 7, 4, 2}, 88),         // flute melody
      drums(),
  };
  testdata::SmfWriter file(kDivision);
  file.addTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}});  // 500,000 us a beat
  for (auto& events : voices) file.addTrack(std::move(events));
  return file.smf();
}

// The level of a capture's samples.
struct Level {
  double peakDb = 0, rmsDb = 0;
};
Level levelOf(const std::vector<int16_t>& samples) {
  double peak = 0, sumOfSquares = 0;
  for (int16_t sample : samples) {
    const double value = sample / 32768.0;
    peak = std::max(peak, std::fabs(value));
    sumOfSquares += value * value;
  }
  return {20 * std::log10(peak), 10 * std::log10(sumOfSquares / double(std::max<size_t>(samples.size(), 1)))};
}

}  // namespace

int main(int argc, char** argv) {
  auto soundfont = tl::host::midi::findSoundfont(argc > 1 ? argv[1] : "");
  if (!soundfont) {
    std::fprintf(stderr, "bench_midi: no General MIDI soundfont found\n");
    return 1;
  }
  const fs::path dir = fs::temp_directory_path() / ("tonlark-bench-midi-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path midi = dir / "song.mid";
  testdata::writeFile(midi, song());
  const double musicSeconds = kBeats / 2.0;

  bench::PlayerRun player{TONLARK_PLAYER, dir / "player", "wav:" + (dir / "ours.wav").string(),
                          "[mci]\nsoundfont=" + *soundfont + "\n"};
  const std::vector<std::string> fluidsynth = {"fluidsynth", "-ni", "-q", "-F", (dir / "theirs.wav").string(),
                                               *soundfont, midi.string()};
  auto compared = bench::compareInterleaved(
      kRuns, [&] { return player.play(midi, static_cast<uint64_t>(musicSeconds * 1000)); },
      [&] { return bench::runProcess(fluidsynth); });
  std::printf("MIDI file: 8 tracks, %.0f s of music; soundfont %s\n", musicSeconds, soundfont->c_str());
  if (!compared) {
    bench::printRow("MIDI, 3 min, 8 tracks, to a WAVE file", "failed", "fluidsynth -F: -", 0, "<= 1.1x");
  } else {
    bench::printCompared("MIDI, 3 min, 8 tracks, to a WAVE file", "fluidsynth -F", *compared, "<= 1.1x");
    std::printf("real time: ours %.0fx, fluidsynth %.0fx\n", musicSeconds / compared->ours.wallSeconds,
                musicSeconds / compared->peer.wallSeconds);
  }
  if (auto capture = testdata::readWaveCapture(dir / "ours.wav")) {
    const Level level = levelOf(capture->statedSamples());
    bench::printRow("MIDI level, RMS", bench::format("%.1f dBFS", level.rmsDb), "normalised music: -16 dBFS",
                    0, "within 4 dB");
    bench::printRow("MIDI level, peak", bench::format("%.1f dBFS", level.peakDb), "normalised music: -1 to 0 dBFS",
                    0, "below 0 dBFS");
  }
  fs::remove_all(dir);
  return 0;
}
