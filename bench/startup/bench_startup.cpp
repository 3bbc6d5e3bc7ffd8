// Start-up, each beside its peer, the medians of interleaved runs (ours, peer, ours, peer...), with
// rows of `make bench`'s table:
// - a headless session: the player started on a script that ends at once (to the player's first
//   dialog and out again), nothing named, beside sox reading a 1-second file to nowhere: whole
//   process against whole process (wall, and CPU from wait4); and the shared objects the player
//   needs at exec;
// - on Xvfb: exec to the splash's first frame, beside a minimal SDL program (one window, one
//   frame: the floor for any SDL program here); the player within 1.5 times of it;
// - a MIDI file without notes with the FluidR3 soundfont, headless to its end, beside
//   `fluidsynth -ni -F` rendering the same file with it; the player at most as long.
// A missing peer (Xvfb, fluidsynth, the soundfont) is said and its comparison skipped.
//   bench_startup [PLAYER [RUNS]]   (the player of this build tree, 30 runs, by default)
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/measure.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// The shared objects `program` needs at exec, as ldd lists them.
int sharedObjects(const std::string& program) {
  FILE* ldd = popen(("ldd '" + program + "'").c_str(), "r");
  if (!ldd) return -1;
  int count = 0;
  char line[512];
  while (std::fgets(line, sizeof line, ldd))
    if (std::string(line).find("=>") != std::string::npos) ++count;
  pclose(ldd);
  return count;
}

// Seconds from the exec of `argv` to the first picture it completes in `frames` (the player with
// TONLARK_SDL_SNAPSHOT, one_frame with its argument); nothing when none comes within 30 s. The
// program's process group is killed then: SDL would turn SIGTERM into a quit event the splash ignores.
std::optional<double> firstFrame(const fs::path& frames, const std::vector<std::string>& argv,
                                 const std::vector<std::string>& environment) {
  fs::remove_all(frames);
  fs::create_directories(frames);
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0) return std::nullopt;
  std::optional<double> seconds;
  if (inotify_add_watch(watch, frames.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) >= 0) {
    const auto start = std::chrono::steady_clock::now();
    bench::ProcessOptions options(environment);
    options.endSignal = SIGKILL;
    bench::Process program(argv, options);
    pollfd event{watch, POLLIN, 0};
    if (program.started() && poll(&event, 1, 30000) == 1)
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  close(watch);
  return seconds;
}

// Exec to the first frame on a private Xvfb, the player and one_frame in turn; false when a run failed.
bool compareFirstFrame(const std::string& player, const fs::path& work, int runs) {
  const std::string number = std::to_string(500 + getpid() % 400);
  const std::string display = ":" + number;
  bench::Process server({"Xvfb", display, "-nolisten", "tcp"});
  for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + number); ++i) std::this_thread::sleep_for(100ms);
  if (!server.started() || !fs::exists("/tmp/.X11-unix/X" + number)) {
    std::printf("Xvfb did not start: the first-frame comparison is skipped\n");
    return true;
  }
  std::vector<double> ours, theirs;
  for (int run = 0; run < runs; ++run) {
    const fs::path frames = work / "frames";
    const std::optional<double> oursRun =
        firstFrame(frames / "ours", {player},
                   {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "HOME=" + work.string(),
                    "TONLARK_WINDIR=" + (work / "windows").string(), "TONLARK_MPRIS=off",
                    "TONLARK_SDL_SNAPSHOT=" + (frames / "ours").string()});
    const std::optional<double> floor =
        firstFrame(frames / "theirs", {ONE_FRAME, (frames / "theirs").string()}, {"DISPLAY=" + display});
    if (!oursRun || !floor) {
      std::printf("first frame: no frame within 30 s (%s)\n", oursRun ? "one_frame" : "the player");
      return false;
    }
    ours.push_back(*oursRun);
    theirs.push_back(*floor);
  }
  const double median = bench::median(ours), floorMedian = bench::median(theirs);
  std::printf(
      "exec to the first frame, %d runs each: the player median %.1f ms (best %.1f), one_frame median %.1f ms "
      "(best %.1f)\n",
      runs, median * 1000, *std::min_element(ours.begin(), ours.end()) * 1000, floorMedian * 1000,
      *std::min_element(theirs.begin(), theirs.end()) * 1000);
  bench::printRow("tonlark on Xvfb, exec to the splash's first frame", bench::ms(median),
                  "one_frame, one SDL window, one frame: " + bench::ms(floorMedian), median / floorMedian, "<= 1.5x");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string player = fs::absolute(argc > 1 ? argv[1] : TONLARK_EXE).string();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  char pattern[] = "/tmp/bench_startup.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path work = pattern;
  fs::create_directories(work / "windows");
  std::ofstream(work / "script") << "end\n";
  bool ok = bench::runProcess({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", (work / "one-second.wav").string(),
                               "synth", "1", "sine", "440"})
                .has_value();
  if (!ok) std::printf("sox could not make the 1-second file\n");

  const std::vector<std::string> headless{"HOME=" + work.string(), "TONLARK_WINDIR=" + (work / "windows").string(),
                                          "TONLARK_MPRIS=off", "TONLARK_SCRIPT=" + (work / "script").string(),
                                          "TONLARK_AUDIO=null"};
  if (ok) {
    const auto compared = bench::compareInterleaved(
        runs, [&] { return bench::runProcess({player}, {headless}); },
        [&] {
          return bench::runProcess({"sox", "-q", (work / "one-second.wav").string(), "-t", "null", "-"});
        });
    if (compared) {
      const std::string row = "headless start to exit, nothing named", peer = "sox one-second.wav -t null: ";
      bench::printRow(row + ", CPU", bench::ms(compared->ours.cpuSeconds), peer + bench::ms(compared->peer.cpuSeconds),
                      compared->ours.cpuSeconds / compared->peer.cpuSeconds, "<= 2x");
      bench::printRow(row + ", wall", bench::ms(compared->ours.wallSeconds),
                      peer + bench::ms(compared->peer.wallSeconds),
                      compared->ours.wallSeconds / compared->peer.wallSeconds, "none set");
    } else {
      std::printf("headless: a run of the player or of sox failed\n");
      ok = false;
    }
  }
  std::printf("shared objects the player needs at exec (ldd): %d\n", sharedObjects(player));

  if (have("Xvfb"))
    ok = compareFirstFrame(player, work, runs) && ok;
  else
    std::printf("Xvfb is missing (scripts/install-bench-deps.sh): the first-frame comparison is skipped\n");

  const std::string fluidr3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  if (have("fluidsynth") && fs::exists(fluidr3)) {
    // A tempo and the end of the track a beat later: a MIDI file without notes.
    static const unsigned char kSilent[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,  0, 1,
                                            1,    0xE0, 'M',  'T',  'r',  'k',  0,    0,    0,    12, 0, 0xFF,
                                            0x51, 3,    0x07, 0xA1, 0x20, 0x83, 0x60, 0xFF, 0x2F, 0};
    std::ofstream(work / "silent.mid", std::ios::binary).write(reinterpret_cast<const char*>(kSilent), sizeof kSilent);
    fs::create_directories(work / "midi-windows");
    std::ofstream(work / "midi-windows" / "win.ini") << "[mci]\nsoundfont=" << fluidr3 << "\n";
    // The splash takes 3 s of the virtual clock, the file half a second after it.
    std::ofstream(work / "midi-script") << "wait 4500\nend\n";
    const std::vector<std::string> environment{
        "HOME=" + work.string(), "TONLARK_WINDIR=" + (work / "midi-windows").string(), "TONLARK_MPRIS=off",
        "TONLARK_SCRIPT=" + (work / "midi-script").string(), "TONLARK_AUDIO=null"};
    const auto compared = bench::compareInterleaved(
        std::min(runs, 10),
        [&] {
          return bench::runProcess({player, "silent.mid"}, {environment, work.string()});
        },
        [&] {
          return bench::runProcess({"fluidsynth", "-ni", "-q", "-F", (work / "silent.wav").string(), fluidr3,
                                    (work / "silent.mid").string()});
        });
    if (compared) {
      bench::printCompared("tonlark, headless, a MIDI file without notes (FluidR3)",
                           "fluidsynth -ni -F out.wav FluidR3_GM.sf2 same file", *compared, "<= 1.0x");
    } else {
      std::printf("MIDI: a run of the player or of fluidsynth failed\n");
      ok = false;
    }
  } else {
    std::printf(
        "fluidsynth or the FluidR3 soundfont is missing (scripts/install-bench-deps.sh): the MIDI comparison "
        "is skipped\n");
  }
  fs::remove_all(work);
  return ok ? 0 : 1;
}
