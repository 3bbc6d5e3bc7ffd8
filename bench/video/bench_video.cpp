// Video clips (H.264 with AAC sound, made here with the ffmpeg tool) played by the real player:
//   - in real time on a private Xvfb server (SDL's dummy audio driver, which paces the sound like
//     a card) beside `mpv --vo=x11 --ao=null`, a 640x360 and a 1080p clip, both pinned to the same
//     two cores: the CPU each takes per second of clip and its peak memory, whole process against
//     whole process (wait4's rusage), ours at most mpv's CPU; and the pictures each drops;
//   - the 1080p clip again beside `stress-ng --cpu 2` on those cores: the pictures dropped;
//   - headless (a script on the virtual clock, nothing shown) beside `ffmpeg -i FILE -f null -`
//     on a 1080p clip: wall time at most 1.1x the tool's.
// Each figure is the median of interleaved runs (ours, peer, ours, peer...). Rows of the
// comparison table go to standard output.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/measure.h"

namespace {

using bench::loadAverage;
using bench::median;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRounds = 3;
constexpr int kShownSeconds = 20;     // the clips played in real time
constexpr int kHeadlessSeconds = 60;  // the clip decoded headless
constexpr int kPicturesPerSecond = 25;

struct Usage {
  bool ok = false;
  double wallSeconds = 0, cpuSeconds = 0;
  double peakMb = 0;
};

bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The number after the first `"field":` in the text; 0 when there is none.
long long numberOf(const std::string& text, const std::string& field) {
  const std::string key = "\"" + field + "\":";
  const size_t at = text.find(key);
  return at == std::string::npos ? 0 : std::atoll(text.c_str() + at + key.size());
}

// Runs a process to its end and takes its rusage. `finished` (polled) says when a process that
// does not end by itself has done its work: it is then asked to end with SIGTERM.
Usage measure(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
              const std::function<bool()>& finished = {}, std::chrono::seconds limit = 300s) {
  bench::ProcessOptions options(environment);
  options.deadline = limit;
  if (finished) options.finished = [&finished](pid_t) { return finished(); };
  const bench::ProcessCost cost = bench::Process(argv, options).wait();
  return {cost.succeeded, cost.wallSeconds, cost.cpuSeconds, cost.peakMB};
}

// ours / peer's, or "n/a" when the peer's figure is 0 (no picture dropped).
std::string ratio(double ours, double peer) {
  if (peer <= 0) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ours / peer);
  return text;
}

void row(const std::string& name, const std::string& ours, const std::string& peer, const std::string& ratio,
         const std::string& bound) {
  std::printf("| %s | %s | %s | %s | %s | load %.2f |\n", name.c_str(), ours.c_str(), peer.c_str(), ratio.c_str(),
              bound.c_str(), loadAverage());
  std::fflush(stdout);
}

std::string figure(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Two cores of those this program may use, as a taskset list ("2,3"); empty when fewer.
std::string twoCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "";
  std::vector<int> cores;
  for (int cpu = 0; cpu < CPU_SETSIZE && cores.size() < 2; ++cpu)
    if (CPU_ISSET(cpu, &set)) cores.push_back(cpu);
  return cores.size() == 2 ? std::to_string(cores[0]) + "," + std::to_string(cores[1]) : "";
}

std::vector<std::string> pinned(const std::string& cores, std::vector<std::string> argv) {
  if (cores.empty()) return argv;
  argv.insert(argv.begin(), {"taskset", "-c", cores});
  return argv;
}

// H.264 (x264's "veryfast", as a camera or a download would have it) with AAC sound: moving test
// pictures and a tone.
bool makeClip(const fs::path& file, const std::string& size, int seconds) {
  const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=" + size +
                              ":rate=" + std::to_string(kPicturesPerSecond) + ":duration=" + std::to_string(seconds) +
                              " -f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) +
                              " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k '" + file.string() +
                              "'";
  return std::system(command.c_str()) == 0;
}

class Xvfb {
 public:
  Xvfb()
      : display_(":" + std::to_string(500 + getpid() % 400)),
        server_({"Xvfb", display_, "-nolisten", "tcp", "-screen", "0", "2560x1600x24"}) {
    const fs::path socket = "/tmp/.X11-unix/X" + display_.substr(1);
    for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(50ms);
    ready_ = server_.started() && fs::exists(socket);
  }
  bool ready() const { return ready_; }
  const std::string& display() const { return display_; }

 private:
  std::string display_;
  bench::Process server_;
  bool ready_ = false;
};

struct Played {
  Usage usage;
  long long shown = 0, dropped = 0;
};

// The player plays the clip named on its command line on the desktop, and is asked to end when
// the clip has.
Played playOurs(const fs::path& clip, const Xvfb& x, const fs::path& dir, const std::string& cores) {
  const fs::path log = dir / "log.jsonl";
  fs::remove(log);
  fs::create_directories(dir / "windows");
  Played played;
  played.usage = measure(pinned(cores, {TONLARK_PROGRAM, clip.string()}),
                         {"DISPLAY=" + x.display(), "TONLARK_DISPLAY=sdl", "SDL_AUDIODRIVER=dummy", "TONLARK_MPRIS=off",
                          "TONLARK_WINDIR=" + (dir / "windows").string(), "TONLARK_LOG=" + log.string()},
                         [&] { return readText(log).find("\"mci-notify\"") != std::string::npos; });
  const std::string text = readText(log);
  played.shown = long(count(text, "\"video-frame\""));
  // The window's last event counts every picture dropped while it was open.
  const size_t window = text.rfind("\"video-window\"");
  if (window != std::string::npos) played.dropped = numberOf(text.substr(window), "dropped");
  played.usage.ok = played.usage.ok && played.shown > 0;
  return played;
}

// mpv's dropped pictures (its output's and its decoder's), written by a script of its own.
fs::path writeDropScript(const fs::path& dir) {
  const fs::path script = dir / "drops.lua";
  std::ofstream(script) << "local out = '" << (dir / "mpv-drops.txt").string() << "'\n"
                        << "local function note()\n"
                        << "  local n = (mp.get_property_number('frame-drop-count') or 0) +\n"
                        << "            (mp.get_property_number('decoder-frame-drop-count') or 0)\n"
                        << "  local f = io.open(out, 'w'); f:write(tostring(n)); f:close()\n"
                        << "end\n"
                        << "mp.add_periodic_timer(0.25, note)\n"
                        << "mp.register_event('end-file', note)\n";
  return script;
}

Played playMpv(const fs::path& clip, const Xvfb& x, const fs::path& dir, const std::string& cores) {
  const fs::path drops = dir / "mpv-drops.txt";
  fs::remove(drops);
  Played played;
  played.usage = measure(pinned(cores, {"mpv", "--no-config", "--really-quiet", "--vo=x11", "--ao=null",
                                        "--script=" + writeDropScript(dir).string(), clip.string()}),
                         {"DISPLAY=" + x.display()});
  played.dropped = std::atoll(readText(drops).c_str());
  played.shown = kShownSeconds * kPicturesPerSecond - played.dropped;
  return played;
}

void compareShown(const std::string& name, const fs::path& clip, const Xvfb& x, const fs::path& dir,
                  const std::string& cores) {
  std::vector<double> ourCpu, peerCpu, ourMb, peerMb, ourDropped, peerDropped;
  bool ok = true;
  for (int round = 0; round < kRounds; ++round) {
    Played ours = playOurs(clip, x, dir, cores);
    Played peer = playMpv(clip, x, dir, cores);
    ok = ok && ours.usage.ok && peer.usage.ok;
    ourCpu.push_back(ours.usage.cpuSeconds / kShownSeconds), peerCpu.push_back(peer.usage.cpuSeconds / kShownSeconds);
    ourMb.push_back(ours.usage.peakMb), peerMb.push_back(peer.usage.peakMb);
    ourDropped.push_back(double(ours.dropped)), peerDropped.push_back(double(peer.dropped));
  }
  if (!ok) std::printf("video: a run of %s failed (player or mpv); its figures may be off\n", name.c_str());
  const double cpu = median(ourCpu), mpvCpu = median(peerCpu);
  row(name + " on Xvfb, 2 cores: CPU of a core per second of clip", figure("%.1f %%", 100 * cpu),
      "mpv --vo=x11: " + figure("%.1f %%", 100 * mpvCpu), ratio(cpu, mpvCpu), "<= 1.0x");
  const double mb = median(ourMb), mpvMb = median(peerMb);
  row(name + " on Xvfb: peak memory", figure("%.0f MB", mb), "mpv --vo=x11: " + figure("%.0f MB", mpvMb),
      ratio(mb, mpvMb), "report");
  const double dropped = median(ourDropped), mpvDropped = median(peerDropped);
  row(name + " on Xvfb: pictures dropped of " + std::to_string(kShownSeconds * kPicturesPerSecond),
      figure("%.0f", dropped), "mpv --vo=x11: " + figure("%.0f", mpvDropped), ratio(dropped, mpvDropped), "report");
}

void compareUnderLoad(const fs::path& clip, const Xvfb& x, const fs::path& dir, const std::string& cores) {
  if (!have("stress-ng")) {
    std::printf("video: stress-ng is missing (scripts/install-bench-deps.sh): the run under load is skipped\n");
    return;
  }
  std::vector<double> ours, peer;
  for (int round = 0; round < kRounds; ++round) {
    const bench::Process stress(pinned(cores, {"stress-ng", "--cpu", "2", "--quiet"}));
    ours.push_back(double(playOurs(clip, x, dir, cores).dropped));
    peer.push_back(double(playMpv(clip, x, dir, cores).dropped));
  }
  const double dropped = median(ours), mpvDropped = median(peer);
  row("video 1080p beside stress-ng --cpu 2 on its 2 cores: pictures dropped of " +
          std::to_string(kShownSeconds * kPicturesPerSecond),
      figure("%.0f", dropped), "mpv --vo=x11: " + figure("%.0f", mpvDropped), ratio(dropped, mpvDropped), "report");
}

void compareHeadless(const fs::path& clip, const fs::path& dir) {
  const fs::path script = dir / "play.txt";
  std::ofstream(script) << "wait " << (kHeadlessSeconds + 5) * 1000 << "\nend\n";
  const fs::path log = dir / "headless.jsonl";
  std::vector<double> ourWall, peerWall, ourCpu, peerCpu;
  bool ok = true;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove(log);
    fs::create_directories(dir / "windows");
    Usage ours = measure({TONLARK_PROGRAM, clip.string()},
                         {"TONLARK_SCRIPT=" + script.string(), "TONLARK_AUDIO=null", "TONLARK_MPRIS=off",
                          "TONLARK_WINDIR=" + (dir / "windows").string(), "TONLARK_LOG=" + log.string()});
    Usage peer = measure({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", clip.string(), "-f", "null", "-"}, {});
    const std::string text = readText(log);
    const size_t pictures = count(text, "\"video-frame\"");
    ok = ok && ours.ok && peer.ok && pictures == size_t(kHeadlessSeconds * kPicturesPerSecond) &&
         text.find("\"converted\":0") != std::string::npos;
    ourWall.push_back(ours.wallSeconds), peerWall.push_back(peer.wallSeconds);
    ourCpu.push_back(ours.cpuSeconds), peerCpu.push_back(peer.cpuSeconds);
  }
  if (!ok) std::printf("video: a headless run failed, or did not show every picture unconverted\n");
  const double wall = median(ourWall), ffmpegWall = median(peerWall);
  const std::string name = "video 1080p " + std::to_string(kHeadlessSeconds) + " s headless";
  row(name + ": wall", figure("%.2f s", wall), "ffmpeg -f null: " + figure("%.2f s", ffmpegWall),
      ratio(wall, ffmpegWall), "<= 1.1x");
  const double cpu = median(ourCpu), ffmpegCpu = median(peerCpu);
  row(name + ": CPU", figure("%.2f s", cpu), "ffmpeg -f null: " + figure("%.2f s", ffmpegCpu), ratio(cpu, ffmpegCpu),
      "report");
}

}  // namespace

int main() {
  if (!have("ffmpeg")) {
    std::printf("video: the ffmpeg tool is missing (scripts/install-bench-deps.sh): skipped\n");
    return 0;
  }
  const fs::path dir = fs::temp_directory_path() / ("tonlark-bench-video-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path small = dir / "small.mp4", large = dir / "large.mp4", long1080 = dir / "long.mp4";
  if (!makeClip(small, "640x360", kShownSeconds) || !makeClip(large, "1920x1080", kShownSeconds) ||
      !makeClip(long1080, "1920x1080", kHeadlessSeconds)) {
    std::printf("video: ffmpeg could not make the clips\n");
    fs::remove_all(dir);
    return 1;
  }
  compareHeadless(long1080, dir);
  const std::string cores = twoCores();
  if (!have("mpv") || !have("Xvfb")) {
    std::printf(
        "video: mpv or Xvfb is missing (scripts/install-bench-deps.sh): the comparisons on a screen are "
        "skipped\n");
  } else if (Xvfb x; !x.ready()) {
    std::printf("video: Xvfb did not start: the comparisons on a screen are skipped\n");
  } else {
    compareShown("video 640x360 H.264", small, x, dir, cores);
    compareShown("video 1080p H.264", large, x, dir, cores);
    compareUnderLoad(large, x, dir, cores);
  }
  fs::remove_all(dir);
  return 0;
}
