// The player in real time, as a user runs it: the sdl display on a private Xvfb server and SDL's
// audio drivers pacing the output like a sound card.
//
//   gapless: two 1-second WAVE files given on the command line, played through SDL's disk driver
//            (which writes what the card would play); the longest silence between the first
//            sound and the last must stay within 1 ms (44 frames).
//   idle:    the dialog open with nothing playing (dummy audio driver) for 30 s; the CPU time the
//            process took must stay under 0.1 % of a core.
//
//   playback: the cost of playing four kinds of file in real time beside mpv (and fluidsynth for
//            MIDI), and the audio callback's time distribution (see playback.cpp)
//   memory:   the peak resident size while 1-hour files play, beside the idle size (memory.cpp)
//
//   bench_realtime [gapless|idle|playback|memory]   all when none is named; exit status 1 when a
//                                                     check fails
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "realtime_session.h"
#include "support/measure.h"
#include "support/builders/wave.h"

namespace {

using namespace realtime;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr double kRate = 44100;
constexpr size_t kMaxGapFrames = 44;
constexpr double kMaxIdleShare = 0.001;

std::vector<int16_t> tone(double hz) {
  std::vector<int16_t> samples;
  for (int i = 0; i < int(kRate); ++i) {
    auto value = int16_t(std::lround(16000 * std::sin(2 * M_PI * hz * i / kRate)));
    samples.push_back(value);
    samples.push_back(value);
  }
  return samples;
}

bool gapless() {
  Session session("gapless");
  const fs::path a = session.dir / "a.wav", b = session.dir / "b.wav", out = session.dir / "out.raw";
  testdata::writeFile(a, testdata::waveFile(testdata::pcmFormat(2, 44100, 16), testdata::pcm16(tone(440))));
  testdata::writeFile(b, testdata::waveFile(testdata::pcmFormat(2, 44100, 16), testdata::pcm16(tone(660))));
  {
    auto player = session.player("disk", {a.string(), b.string()}, {"SDL_DISKAUDIOFILE=" + out.string()});
    const fs::path log = session.dir / "log.jsonl";
    if (!waitFor([&] { return count(readText(log), "\"wave-close\"") >= 2; }, 60s)) {
      std::printf("gapless: the two files did not finish playing\n");
      return false;
    }
    std::this_thread::sleep_for(500ms);  // the frames mixed ahead reach the file
  }
  std::string raw = readText(out);
  std::vector<float> samples(raw.size() / sizeof(float));
  std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
  const size_t frames = samples.size() / 2;
  auto sounds = [&](size_t frame) {
    return std::fabs(samples[2 * frame]) > 1e-4f || std::fabs(samples[2 * frame + 1]) > 1e-4f;
  };
  size_t first = 0, last = frames;
  while (first < frames && !sounds(first)) ++first;
  while (last > first && !sounds(last - 1)) --last;
  size_t longest = 0, run = 0;
  for (size_t frame = first; frame < last; ++frame) {
    run = sounds(frame) ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  const bool ok = first < last && longest <= kMaxGapFrames;
  bench::printRow("two WAVE files in real time, longest silence between them",
                  first < last ? bench::format("%.0f frames", double(longest)) : "no sound", "none", 0,
                  "<= 44 frames (1 ms)");
  std::printf(
      "gapless: %zu frames of sound from first to last (the files hold %d), longest silence %zu frames"
      " (%.2f ms; limit %zu frames) %s\n",
      last - first, int(2 * kRate), longest, static_cast<double>(longest) * 1000 / kRate, kMaxGapFrames,
      ok ? "ok" : "FAILED");
  return ok;
}

bool idle() {
  Session session("idle");
  auto player = session.player("dummy", {});
  const fs::path log = session.dir / "log.jsonl";
  if (!waitFor([&] { return readText(log).find("\"template\":\"Play\",\"state\":\"open\"") != std::string::npos; },
               60s)) {
    std::printf("idle: the player dialog did not open\n");
    return false;
  }
  std::this_thread::sleep_for(3s);  // the start-up's work done, the silent device closed
  const double before = cpuSeconds(player->pid());
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(30s);
  const double used = cpuSeconds(player->pid()) - before;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool ok = before >= 0 && used / wall < kMaxIdleShare;
  bench::printRow("player open and idle for 30 s, CPU share", bench::format("%.3f %%", 100 * used / wall), "none", 0,
                  "< 0.1 %");
  std::printf(
      "idle: %.3f s of CPU in %.1f s with the dialog open and nothing playing: %.3f %% of a core"
      " (limit %.1f %%) %s\n",
      used, wall, 100 * used / wall, 100 * kMaxIdleShare, ok ? "ok" : "FAILED");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  bool ok = true;
  if (only.empty() || only == "gapless") ok = gapless() && ok;
  if (only.empty() || only == "idle") ok = idle() && ok;
  if (only.empty() || only == "playback") ok = realtime::playback() && ok;
  if (only.empty() || only == "memory") ok = realtime::memory() && ok;
  return ok ? 0 : 1;
}
