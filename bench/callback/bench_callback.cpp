// The audio callback's cost while a file plays: the time of one mixer pass for a 512-frame period
// (11.6 ms), called at four times the card's pace for 1,500 periods. Each kind of file plays twice:
// "inline" decodes or synthesizes inside the pass (as the virtual clock renders), "ahead" mixes
// what the device's worker made beforehand (as the real-time output does). Prints the median, the
// 99.9th percentile and the maximum, and each as a share of the period; and a table row each of
// the median and the 99.9th percentile, with the period as the figure beside it.
//
//   bench_callback    (run `stress-ng --cpu N` beside it for the loaded figures)
#include <unistd.h>

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/mixer.h"
#include "host/audio/audio_output.h"
#include "kernel/dos_path.h"
#include "runtime/clock.h"
#include "runtime/runtime_config.h"
#include "support/builders/midi.h"
#include "support/measure.h"
#include "support/task.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kPeriodFrames = 512;
constexpr int kPeriods = 1500;
constexpr double kPeriodNs = 1e9 * kPeriodFrames / 44100;

struct Figures {
  double medianNs, p999Ns, maxNs;
};

Figures measure() {
  std::vector<float> out(kPeriodFrames * 2);
  std::vector<double> costs;
  auto next = Clock::now();
  for (int i = 0; i < kPeriods; ++i) {
    next += std::chrono::nanoseconds(int64_t(kPeriodNs / 4));
    std::this_thread::sleep_until(next);
    const auto start = Clock::now();
    tl::audio::theMixer().mix(out.data(), kPeriodFrames);
    costs.push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()));
  }
  std::sort(costs.begin(), costs.end());
  return {costs[costs.size() / 2], costs[costs.size() * 999 / 1000], costs.back()};
}

void report(const char* kind, const char* mode, const Figures& f) {
  const std::string row = std::string("mixer pass of 512 frames, ") + kind + ", " + mode;
  const std::string period = "the period: " + bench::format("%.0f us", kPeriodNs / 1e3);
  bench::printRow(row + ", median", bench::format("%.1f us", f.medianNs / 1e3), period, f.medianNs / kPeriodNs,
                  "none set");
  bench::printRow(row + ", p99.9", bench::format("%.1f us", f.p999Ns / 1e3), period, f.p999Ns / kPeriodNs, "< 1x: fits the period");
  std::printf("%-22s %-7s median %8.1f us (%5.2f %%)  p99.9 %8.1f us (%5.2f %%)  max %8.1f us (%5.2f %%)\n", kind, mode,
              f.medianNs / 1e3, 100 * f.medianNs / kPeriodNs, f.p999Ns / 1e3, 100 * f.p999Ns / kPeriodNs,
              f.maxNs / 1e3, 100 * f.maxNs / kPeriodNs);
}

// Plays raw PCM through the waveform device while measuring.
Figures measureWave(const std::vector<uint8_t>& pcm, WORD channels, DWORD rate, WORD bits) {
  PCMWAVEFORMAT format{};
  format.wf.wFormatTag = WAVE_FORMAT_PCM;
  format.wf.nChannels = channels;
  format.wf.nSamplesPerSec = rate;
  format.wf.nBlockAlign = WORD(channels * bits / 8);
  format.wf.nAvgBytesPerSec = rate * format.wf.nBlockAlign;
  format.wBitsPerSample = bits;
  HWAVEOUT device = 0;
  if (waveOutOpen(&device, WAVE_MAPPER, &format.wf, 0, 0, CALLBACK_NULL) != 0) std::exit(1);
  WAVEHDR header{};
  header.lpData = LPSTR(pcm.data());
  header.dwBufferLength = DWORD(pcm.size());
  waveOutPrepareHeader(device, &header, sizeof header);
  waveOutWrite(device, &header, sizeof header);
  Figures figures = measure();
  waveOutReset(device);
  waveOutUnprepareHeader(device, &header, sizeof header);
  waveOutClose(device);
  return figures;
}

Figures measureMci(const char* element) {
  MCI_OPEN_PARMS open{};
  open.lpstrElementName = element;
  if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, DWORD_PTR(&open)) != 0) std::exit(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a worker fills its ring, as after an open
  mciSendCommand(open.wDeviceID, MCI_PLAY, 0, 0);
  Figures figures = measure();
  mciSendCommand(open.wDeviceID, MCI_CLOSE, 0, 0);
  return figures;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("tonlark-bench-callback-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "win.ini") << "[mci]\nsoundfont=/usr/share/sounds/sf2/TimGM6mb.sf2\n";
  const std::string ogg = "sox -n -r 44100 -c 2 '" + (dir / "song.ogg").string() + "' synth 20 sine 300-900";
  if (std::system(ogg.c_str()) != 0) return 1;
  testdata::SmfWriter midi;  // eight voices of eighth notes for 20 s
  for (int track = 0; track < 8; ++track) {
    std::vector<testdata::SmfWriter::Note> notes;
    for (uint32_t tick = 0; tick < 96 * 40; tick += 48) notes.push_back({48 + track * 5 + int(tick / 48 % 7), tick, 44});
    midi.addNoteTrack(track, track * 8, notes);
  }
  testdata::writeFile(dir / "tune.mid", midi.smf());

  std::vector<uint8_t> stereo44(44100 * 4 * 20), mono11(11025 * 20);
  for (size_t i = 0; i < stereo44.size(); ++i) stereo44[i] = uint8_t(i * 7);
  for (size_t i = 0; i < mono11.size(); ++i) mono11[i] = uint8_t(128 + 60 * ((i / 25) % 2 ? 1 : -1));

  tl::runtime::RuntimeConfig config;
  config.audio = tl::runtime::AudioKind::Null;
  config.windowsDir = dir.string();
  tl::runtime::setRuntimeConfig(config);
  tl::kernel::setDriveTable({{'C', dir.string()}});
  tl::host::startAudio(config);

  for (bool ahead : {false, true}) {
    // Devices decide at the open: a real-time clock makes them run ahead on workers.
    tl::runtime::resetClock(!ahead);
    const char* mode = ahead ? "ahead" : "inline";
    report("WAVE 44.1 kHz 16-bit", mode, measureWave(stereo44, 2, 44100, 16));
    report("WAVE 11 kHz 8-bit", mode, measureWave(mono11, 1, 11025, 8));
    report("Ogg Vorbis 44.1 kHz", mode, measureMci("C:\\SONG.OGG"));
    report("MIDI, 8 voices", mode, measureMci("C:\\TUNE.MID"));
  }
  tl::host::stopAudio();
  tl::testing::startFreshTask();
  fs::remove_all(dir);
  return 0;
}
