// Playing in real time (SDL's dummy audio driver, which paces the callback like a sound card),
// for a 44.1 kHz stereo WAVE file, an 11 kHz 8-bit WAVE file, Ogg Vorbis and MIDI, each 20 s
// long, alone and beside `stress-ng --cpu 4`:
//   - the CPU the player takes from 2 s to 17 s after the file opens, beside `mpv --ao=null`
//     playing the same file to 44.1 kHz stereo float (what our mixer delivers) over the same span of its run (for MIDI,
//     beside fluidsynth playing it through SDL's dummy driver with the same soundfont): ours must be at most the
//     peer's;
//   - the audio callback's duration per call (median, 99.9th percentile, maximum), from the
//     probe that TONLARK_CALLBACK_PROBE turns on: the maximum must stay under a quarter of the
//     buffer period and the 99.9th percentile under a tenth.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "realtime_session.h"
#include "support/measure.h"
#include "support/builders/midi.h"

namespace realtime {
namespace {

constexpr int kFileSeconds = 20;
constexpr auto kSettle = 2s;
constexpr auto kMeasured = 15s;
constexpr int kStressWorkers = 4;

bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string soundfont() {
  for (const char* path : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"})
    if (fs::exists(path)) return path;
  return "";
}

// Forty beats at 120 a minute: piano chords, a bass line and a drum kit.
std::vector<uint8_t> song() {
  constexpr uint16_t kDivision = 480;
  testdata::SmfWriter file(kDivision);
  file.addTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}});
  std::vector<testdata::SmfWriter::Note> chords, bass, drums;
  const int roots[] = {60, 57, 53, 55};
  for (uint32_t beat = 0; beat < 2 * kFileSeconds; ++beat) {
    const int root = roots[(beat / 4) % 4];
    for (int interval : {0, 4, 7}) chords.push_back({root + interval, beat * kDivision, kDivision - 40});
    bass.push_back({root - 24, beat * kDivision, kDivision / 2});
    drums.push_back({beat % 2 ? 38 : 36, beat * kDivision, kDivision / 4});
    drums.push_back({42, beat * kDivision + kDivision / 2, kDivision / 4});
  }
  file.addNoteTrack(0, 0, chords, 90);
  file.addNoteTrack(1, 33, bass, 100);
  file.addNoteTrack(9, 0, drums, 100);
  return file.smf();
}

struct Kind {
  const char* name;
  std::string file;
  bool midi;
};

// Makes the four files in `dir`; empty when a tool failed.
std::vector<Kind> makeFiles(const fs::path& dir) {
  const std::string synth = " synth " + std::to_string(kFileSeconds) + " sine 440 sine 1250 vol 0.5 2>/dev/null";
  const std::vector<std::pair<std::string, std::string>> made{
      {"wave44.wav", "-r 44100 -c 2 -b 16 -e signed-integer"},
      {"wave11.wav", "-r 11025 -c 1 -b 8 -e unsigned-integer"},
      {"vorbis.ogg", "-r 44100 -c 2"},
  };
  for (const auto& [name, format] : made)
    if (std::system(("sox -D -n " + format + " '" + (dir / name).string() + "'" + synth).c_str()) != 0) return {};
  const std::vector<uint8_t> midi = song();
  std::ofstream(dir / "song.mid", std::ios::binary).write(reinterpret_cast<const char*>(midi.data()), midi.size());
  return {{"WAVE 16-bit stereo 44.1 kHz", (dir / "wave44.wav").string(), false},
          {"WAVE 8-bit mono 11 kHz", (dir / "wave11.wav").string(), false},
          {"Ogg Vorbis stereo 44.1 kHz", (dir / "vorbis.ogg").string(), false},
          {"MIDI (FluidSynth)", (dir / "song.mid").string(), true}};
}

// The share of a core a process took over kMeasured, kSettle after `started` came true.
template <typename Started>
std::optional<double> cpuShare(pid_t pid, Started started) {
  if (pid <= 0 || !waitFor(started, 60s)) return std::nullopt;
  std::this_thread::sleep_for(kSettle);
  const double before = cpuSeconds(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kMeasured);
  const double after = cpuSeconds(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (before < 0 || after < 0) return std::nullopt;
  return (after - before) / wall;
}

struct Callbacks {
  size_t calls = 0;
  double medianUs = 0, p999Us = 0, maxUs = 0, periodUs = 0;
};

// The probe's lines "nanoseconds frames", one per call, from byte `from` of the file on.
std::optional<Callbacks> readProbe(const fs::path& file, std::streamoff from) {
  std::ifstream in(file);
  in.seekg(from);
  std::vector<double> spent;
  std::vector<unsigned long> frames;
  unsigned long long ns = 0, n = 0;
  while (in >> ns >> n) {
    spent.push_back(static_cast<double>(ns) / 1000.0);
    frames.push_back(n);
  }
  if (spent.empty()) return std::nullopt;
  std::sort(spent.begin(), spent.end());
  std::nth_element(frames.begin(), frames.begin() + frames.size() / 2, frames.end());
  Callbacks c;
  c.calls = spent.size();
  c.medianUs = spent[spent.size() / 2];
  c.p999Us = spent[static_cast<size_t>(std::ceil(0.999 * static_cast<double>(spent.size()))) - 1];
  c.maxUs = spent.back();
  c.periodUs = static_cast<double>(frames[frames.size() / 2]) * 1e6 / 44100.0;
  return c;
}

struct Ours {
  std::optional<double> share;
  std::optional<Callbacks> callbacks;
};

Ours playOurs(const Kind& kind, const std::string& font) {
  Session session("playback");
  const fs::path probe = session.dir / "callbacks.txt";
  std::ofstream(session.dir / "windows" / "win.ini") << "[mci]\nsoundfont=" << font << "\n";
  auto player = session.player("dummy", {kind.file}, {"TONLARK_CALLBACK_PROBE=" + probe.string(), "TONLARK_MPRIS=off"});
  const fs::path log = session.dir / "log.jsonl";
  auto probeSize = [&] { return fs::exists(probe) ? static_cast<std::streamoff>(fs::file_size(probe)) : 0; };
  std::streamoff atOpen = 0;
  Ours ours;
  ours.share = cpuShare(player->pid(), [&] {
    const std::string text = readText(log);
    atOpen = probeSize();
    return text.find("\"wave-open\"") != std::string::npos || text.find("\"mci-open\"") != std::string::npos;
  });
  // The calls from the file's opening to its end and the second of silence after it: the probe
  // writes them out when the device closes then.
  if (!waitFor(
          [&] {
            const std::string text = readText(log);
            return text.find("\"wave-done\"") != std::string::npos || text.find("\"mci-notify\"") != std::string::npos;
          },
          30s))
    return ours;
  const std::streamoff atEnd = probeSize();
  if (waitFor([&] { return probeSize() > atEnd; }, 10s)) {
    std::this_thread::sleep_for(200ms);
    ours.callbacks = readProbe(probe, atOpen);
  }
  return ours;
}

std::optional<double> playPeer(const Kind& kind, const std::string& font) {
  if (kind.midi) {
    if (!have("fluidsynth")) return std::nullopt;
    bench::Process peer({"fluidsynth", "-ni", "-q", "-a", "sdl2", "-z", "512", font, kind.file},
                        bench::ProcessOptions({"SDL_AUDIODRIVER=dummy"}));
    return cpuShare(peer.pid(), [] { return true; });
  }
  if (!have("mpv")) return std::nullopt;
  // mpv delivers what our mixer delivers (44.1 kHz stereo float), so an 11 kHz file costs it the
  // same conversion it costs us.
  bench::Process peer({"mpv", "--no-config", "--really-quiet", "--no-video", "--ao=null", "--audio-samplerate=44100",
                       "--audio-channels=stereo", "--audio-format=float", kind.file});
  return cpuShare(peer.pid(), [] { return true; });
}

}  // namespace

bool playback() {
  const fs::path dir = fs::temp_directory_path() / ("tonlark-bench-files-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::vector<Kind> kinds = makeFiles(dir);
  const std::string font = soundfont();
  if (kinds.empty() || font.empty()) {
    std::printf("playback: sox could not make the files, or no soundfont is installed\n");
    fs::remove_all(dir);
    return false;
  }
  if (!have("mpv"))
    std::printf("playback: mpv is missing (scripts/install-bench-deps.sh): its comparison is skipped\n");
  if (!have("fluidsynth")) std::printf("playback: fluidsynth is missing: the MIDI comparison is skipped\n");
  const bool stress = have("stress-ng");
  if (!stress) std::printf("playback: stress-ng is missing: the runs under load are skipped\n");

  std::printf("playback in real time (SDL dummy driver), CPU from %lld s to %lld s of a %d s file; soundfont %s\n",
              static_cast<long long>(kSettle.count()), static_cast<long long>((kSettle + kMeasured).count()),
              kFileSeconds, font.c_str());
  std::printf("%-28s %-8s %8s %8s %6s | %7s %9s %9s %9s %9s %s\n", "file", "load", "ours %", "peer %", "ratio", "calls",
              "median us", "p99.9 us", "max us", "period us", "checks");
  bool ok = true;
  for (const bool loaded : {false, true}) {
    if (loaded && !stress) continue;
    std::unique_ptr<bench::Process> stressor;
    if (loaded)
      stressor = std::make_unique<bench::Process>(
          std::vector<std::string>{"stress-ng", "--cpu", std::to_string(kStressWorkers), "--quiet"});
    for (const Kind& kind : kinds) {
      const Ours ours = playOurs(kind, font);
      const std::optional<double> peer = playPeer(kind, font);
      std::string checks;
      char peerText[16] = "-", ratio[16] = "-";
      if (peer) {
        std::snprintf(peerText, sizeof peerText, "%.2f", 100 * *peer);
        if (ours.share) std::snprintf(ratio, sizeof ratio, "%.2f", *ours.share / *peer);
        const bool cheaper = ours.share && *ours.share <= *peer;
        checks += cheaper ? "cpu ok" : "cpu OVER PEER";
        ok = ok && cheaper;
      }
      const std::string row = std::string(kind.name) + ", real time, " + (loaded ? "beside stress-ng" : "quiet");
      const std::string peerName = kind.midi ? "fluidsynth" : "mpv";
      bench::printRow(row + ", CPU share (one run each)",
                      bench::format("%.2f %%", ours.share ? 100 * *ours.share : -1.0),
                      peerName + ": " + (peer ? bench::format("%.2f %%", 100 * *peer) : "-"),
                      peer && ours.share ? *ours.share / *peer : 0, "<= 1.0x");
      if (ours.callbacks) {
        const Callbacks& c = *ours.callbacks;
        const std::string period = "the period: " + bench::format("%.0f us", c.periodUs);
        bench::printRow(row + ", audio callback p99.9", bench::format("%.1f us", c.p999Us), period,
                        c.p999Us / c.periodUs, "< 0.1x");
        bench::printRow(row + ", audio callback max", bench::format("%.1f us", c.maxUs), period, c.maxUs / c.periodUs,
                        "< 0.25x");
        const bool inTime = c.maxUs < c.periodUs / 4 && c.p999Us < c.periodUs / 10;
        checks += inTime ? ", callback ok" : ", callback OVER LIMIT";
        ok = ok && inTime;
        std::printf("%-28s %-8s %8.2f %8s %6s | %7zu %9.1f %9.1f %9.1f %9.0f %s\n", kind.name,
                    loaded ? "stress" : "quiet", ours.share ? 100 * *ours.share : -1.0, peerText, ratio, c.calls,
                    c.medianUs, c.p999Us, c.maxUs, c.periodUs, checks.c_str());
      } else {
        ok = false;
        std::printf("%-28s %-8s %8.2f %8s %6s | no callback probe written; %s\n", kind.name,
                    loaded ? "stress" : "quiet", ours.share ? 100 * *ours.share : -1.0, peerText, ratio,
                    checks.c_str());
      }
      std::fflush(stdout);
    }
  }
  if (stress) std::printf("(stress: stress-ng --cpu %d beside both)\n", kStressWorkers);
  fs::remove_all(dir);
  return ok;
}

}  // namespace realtime
