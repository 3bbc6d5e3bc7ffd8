// The MCI sequencer rendering a three-minute, eight-track MIDI file against FluidSynth's own
// fast renderer with the same soundfont, in the same run:
//
//   ours:   MCI_OPEN (soundfont load included) and MCI_PLAY, then the mixer pulled in 10 ms steps
//           as the virtual clock does, until the device stops
//   theirs: fluidsynth -ni -F out.wav SOUNDFONT file.mid
//
//   bench_midi [SOUNDFONT]   the best of three runs of each, and their ratio (aim: ours / theirs <= 1.2)
//
// It also reports the loudness of our rendering (peak and RMS in dBFS) beside that of a WAVE file
// normalised as music usually is, peaks near full scale and an RMS about 16 dB below: MIDI should
// sound about as loud as the WAVE files of a queue, and never clip.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <mmsystem.h>

#include "audio/mixer.h"
#include "audio/audio_mixer.h"
#include "host/audio/audio_output.h"
#include "host/midi/synth.h"
#include "runtime/runtime_config.h"
#include "kernel/dos_path.h"
#include "mmsystem/mci.h"
#include "support/builders/midi.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;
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

// The level of everything the mixer rendered.
struct Level {
  double peak = 0;
  double sumOfSquares = 0;
  size_t samples = 0;
  void add(const std::vector<float>& block) {
    for (float sample : block) {
      peak = std::max(peak, double(std::fabs(sample)));
      sumOfSquares += double(sample) * sample;
    }
    samples += block.size();
  }
  double peakDb() const { return 20 * std::log10(peak); }
  double rmsDb() const { return 10 * std::log10(sumOfSquares / double(samples)); }
};

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Opens and plays the file through MCI, pulling the mixer until the device stops; the seconds taken.
double renderOurs(const std::string& dosPath, double& musicSeconds, Level& level) {
  auto start = Clock::now();
  MCI_OPEN_PARMS open{};
  open.lpstrElementName = dosPath.c_str();
  if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, DWORD_PTR(&open)) != 0) return -1;
  MCI_PLAY_PARMS play{};
  if (mciSendCommand(open.wDeviceID, MCI_PLAY, 0, DWORD_PTR(&play)) != 0) return -1;
  std::vector<float> step(441 * 2);
  MCI_STATUS_PARMS status{};
  status.dwItem = MCI_STATUS_MODE;
  size_t steps = 0;
  do {
    tl::audio::theMixer().mix(step.data(), 441);
    level.add(step);
    ++steps;
    mciSendCommand(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM, DWORD_PTR(&status));
  } while (status.dwReturn == MCI_MODE_PLAY);
  mciSendCommand(open.wDeviceID, MCI_CLOSE, 0, 0);
  musicSeconds = double(steps) / 100;
  return seconds(start);
}

double renderTheirs(const std::string& command) {
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  auto soundfont = tl::host::midi::findSoundfont(argc > 1 ? argv[1] : "");
  if (!soundfont) {
    std::fprintf(stderr, "bench_midi: no General MIDI soundfont found\n");
    return 1;
  }
  fs::path dir = fs::temp_directory_path() / ("tonlark-bench-midi-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto bytes = song();
  testdata::writeFile(dir / "song.mid", bytes);
  std::ofstream(dir / "win.ini") << "[mci]\nsoundfont=" << *soundfont << "\n";
  tl::runtime::RuntimeConfig config;
  config.windowsDir = dir.string();
  config.audio = tl::runtime::AudioKind::Null;
  tl::runtime::setRuntimeConfig(config);
  tl::kernel::setDriveTable({{'C', dir.string()}});
  // The null driver: output is open, and only this program pulls the mixer.
  if (!tl::host::startAudio(config)) {
    std::fprintf(stderr, "bench_midi: the null audio driver did not open\n");
    return 1;
  }

  std::string command = "fluidsynth -ni -F '" + (dir / "out.wav").string() + "' '" + *soundfont + "' '" +
                        (dir / "song.mid").string() + "' >/dev/null 2>&1";
  double ours = 1e9, theirs = 1e9, music = 0;
  Level level;
  for (int run = 0; run < kRuns; ++run) {
    // Each run of ours starts without a loaded soundfont, as the fluidsynth process does.
    tl::host::midi::dropIdleSynths();
    level = Level();
    double time = renderOurs("C:\\SONG.MID", music, level);
    double reference = renderTheirs(command);
    if (time < 0 || reference < 0) {
      std::fprintf(stderr, "bench_midi: a rendering failed (ours %.3f, fluidsynth %.3f)\n", time, reference);
      return 1;
    }
    ours = std::min(ours, time);
    theirs = std::min(theirs, reference);
  }
  tl::mmsystem::resetMci();
  tl::host::stopAudio();
  fs::remove_all(dir);

  std::printf("MIDI file: %zu bytes, 8 tracks, %.1f s of music; soundfont %s\n", bytes.size(), music,
              soundfont->c_str());
  std::printf("%-58s %8.3f s  (%.0fx real time)\n", "tonlark sequencer (MCI open + play, 10 ms mixer steps)", ours,
              music / ours);
  std::printf("%-58s %8.3f s  (%.0fx real time)\n", "fluidsynth -ni -F out.wav SOUNDFONT song.mid", theirs,
              music / theirs);
  std::printf("ratio ours / fluidsynth: %.2f (aim: at most 1.2)\n", ours / theirs);
  std::printf(
      "level of our rendering: peak %.1f dBFS, RMS %.1f dBFS (normalised music: peak -1 to 0, RMS about -16;"
      " aim: RMS within 4 dB of it, peak below 0)\n",
      level.peakDb(), level.rmsDb());
  return 0;
}
