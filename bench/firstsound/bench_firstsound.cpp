// Exec to first sound: the player started with a file named on its command line ("Open with"),
// on Xvfb with SDL's disk audio driver, beside mpv writing PCM to a file (fluidsynth rendering to
// a file for MIDI, which mpv does not play). Each run ends when the first non-zero byte of
// sound lands in the output file; the figure is the wall time from the spawn to it and the CPU
// time of the whole process (wait4) by then. Runs interleave (ours, peer, ours, ...); medians.
//   bench_firstsound [PLAYER [RUNS]]   (the player of this build tree by default)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/measure.h"

extern char** environ;

namespace {

using bench::loadAverage;
using bench::median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kGiveUp = std::chrono::seconds(30);
const char* const kSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct Figure {
  double wallMs = 0;
  double cpuMs = 0;
};

struct Command {
  std::vector<std::string> argv;
  std::vector<std::string> env;  // NAME=VALUE added to this process's environment
  fs::path output;               // raw samples: where the first sound lands
};

double msOf(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

// Whether a non-zero byte of sound has reached `path`; `checked` carries how far it was read.
bool soundArrived(const fs::path& path, size_t& checked) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // SDL's disk driver starts the file afresh whenever the output is opened again.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) < checked) checked = 0;
  size_t from = checked;
  std::vector<unsigned char> buffer(1 << 16);
  bool found = false;
  for (;;) {
    ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(from));
    if (got <= 0) break;
    auto end = buffer.begin() + got;
    if (std::find_if(buffer.begin(), end, [](unsigned char b) { return b != 0; }) != end) {
      found = true;
      break;
    }
    from += static_cast<size_t>(got);
  }
  checked = from;
  ::close(fd);
  return found;
}

// One run: spawn, watch the output every millisecond, end the process group at the first sound.
std::optional<Figure> timeToFirstSound(const Command& command) {
  std::error_code ignored;
  fs::remove(command.output, ignored);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  envStrings.insert(envStrings.end(), command.env.begin(), command.env.end());
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = command.argv;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const auto start = Clock::now();
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return std::nullopt;

  size_t checked = 0;
  bool arrived = false;
  auto elapsed = Clock::duration::zero();
  while (!(arrived = soundArrived(command.output, checked))) {
    if (Clock::now() - start > kGiveUp || ::waitpid(pid, nullptr, WNOHANG) == pid) break;
    timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  elapsed = Clock::now() - start;
  ::kill(-pid, SIGKILL);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!arrived) return std::nullopt;
  return Figure{std::chrono::duration<double, std::milli>(elapsed).count(), msOf(usage.ru_utime) + msOf(usage.ru_stime)};
}

void printRow(const std::string& row, double ours, const std::string& peer, double theirs, const char* bound) {
  std::printf("| %s | %.1f ms | %s: %.1f ms | %.2f | %s | load %.2f |\n", row.c_str(), ours, peer.c_str(), theirs,
              theirs > 0 ? ours / theirs : 0.0, bound, loadAverage());
  std::fflush(stdout);
}

// Runs ours and the peer in turn `runs` times each and prints the medians: wall time (with its
// bound) and CPU time.
bool compare(const std::string& row, const Command& ours, const std::string& peerName, const Command& peer, int runs,
             const char* bound) {
  std::vector<double> oursWall, oursCpu, peerWall, peerCpu;
  for (int run = 0; run < runs; ++run) {
    auto a = timeToFirstSound(ours);
    auto b = timeToFirstSound(peer);
    if (!a || !b) {
      std::fprintf(stderr, "bench_firstsound: %s: %s gave no sound within 30 s\n", row.c_str(),
                   !a ? "tonlark" : peerName.c_str());
      return false;
    }
    oursWall.push_back(a->wallMs), oursCpu.push_back(a->cpuMs);
    peerWall.push_back(b->wallMs), peerCpu.push_back(b->cpuMs);
  }
  printRow("exec to first sound, " + row + ", wall", median(oursWall), peerName, median(peerWall), bound);
  printRow("exec to first sound, " + row + ", CPU", median(oursCpu), peerName, median(peerCpu), "figure");
  return true;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

void writeLe(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 16-bit stereo 44,100 Hz WAVE of `seconds`: its first second a tone, the rest silence left
// sparse (a file of an hour costs no time to make; reading it still reads every byte).
void writeLongWave(const fs::path& path, uint32_t seconds) {
  const uint32_t dataBytes = seconds * 44100u * 4u;
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4), writeLe(out, 36 + dataBytes, 4), out.write("WAVEfmt ", 8);
  writeLe(out, 16, 4), writeLe(out, 1, 2), writeLe(out, 2, 2), writeLe(out, 44100, 4), writeLe(out, 44100 * 4, 4);
  writeLe(out, 4, 2), writeLe(out, 16, 2), out.write("data", 4), writeLe(out, dataBytes, 4);
  for (uint32_t frame = 0; frame < 44100; ++frame) {
    auto sample = static_cast<uint16_t>((frame / 50) % 2 ? 8000 : -8000);
    writeLe(out, sample, 2), writeLe(out, sample, 2);
  }
  out.close();
  fs::resize_file(path, 44 + static_cast<uintmax_t>(dataBytes));
}

// A Standard MIDI File: one note from the first tick, for a second.
void writeMidi(const fs::path& path) {
  const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 13,
                                 0, 0x90, 60, 100, 0x87, 0x40, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path here = fs::canonical("/proc/self/exe").parent_path();
  const fs::path player = fs::absolute(argc > 1 ? fs::path(argv[1]) : here / ".." / ".." / "tonlark");
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const fs::path work = fs::temp_directory_path() / ("tonlark-bench-firstsound-" + std::to_string(::getpid()));
  fs::create_directories(work / "windows");
  std::ofstream(work / "windows" / "win.ini") << "[mci]\nsoundfont=" << kSoundfont << "\n";

  bool ok = run("sox -q -n -r 44100 -c 2 -b 16 '" + (work / "tone.wav").string() + "' synth 3 sine 440") &&
            run("ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=3 -ac 2 -c:a libvorbis '" +
                (work / "tone.ogg").string() + "'");
  writeMidi(work / "tune.mid");
  writeLongWave(work / "hour.wav", 3600);
  if (!ok || !fs::exists(kSoundfont)) {
    std::fprintf(stderr, "bench_firstsound: sox, ffmpeg or the TimGM6mb soundfont is missing\n");
    fs::remove_all(work);
    return 1;
  }

  // Our own X server, so that the player starts as it does on a desktop.
  const std::string display = ":" + std::to_string(600 + ::getpid() % 300);
  pid_t server = -1;
  {
    std::string displayArg = display;
    char* serverArgv[] = {const_cast<char*>("Xvfb"), displayArg.data(), const_cast<char*>("-nolisten"),
                          const_cast<char*>("tcp"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&server, "Xvfb", &actions, nullptr, serverArgv, environ) != 0) server = -1;
    posix_spawn_file_actions_destroy(&actions);
    const fs::path socket = "/tmp/.X11-unix/X" + display.substr(1);
    for (int i = 0; i < 200 && server > 0 && !fs::exists(socket); ++i) ::usleep(20000);
  }
  if (server <= 0) {
    std::fprintf(stderr, "bench_firstsound: Xvfb does not start\n");
    fs::remove_all(work);
    return 1;
  }
  fs::current_path(work);

  auto ours = [&](const char* file) {
    return Command{{player.string(), file},
                   {"DISPLAY=" + display, "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (work / "ours.raw").string(),
                    "HOME=" + work.string(), "TONLARK_WINDIR=" + (work / "windows").string(), "TONLARK_MPRIS=off"},
                   work / "ours.raw"};
  };
  auto mpv = [&](const char* file) {
    return Command{{"mpv", "--no-config", "--really-quiet", "--no-video", "--ao=pcm", "--ao-pcm-waveheader=no",
                    "--ao-pcm-file=" + (work / "mpv.raw").string(), file},
                   {},
                   work / "mpv.raw"};
  };
  Command fluidsynth{{"fluidsynth", "-ni", "-q", "-T", "raw", "-F", (work / "fluid.raw").string(), kSoundfont,
                      "tune.mid"},
                     {},
                     work / "fluid.raw"};

  ok = compare("WAVE 3 s", ours("tone.wav"), "mpv --ao=pcm", mpv("tone.wav"), runs, "<= 1.0x") &&
       compare("Ogg 3 s", ours("tone.ogg"), "mpv --ao=pcm", mpv("tone.ogg"), runs, "<= 1.0x") &&
       compare("MIDI", ours("tune.mid"), "fluidsynth -F", fluidsynth, runs, "<= 1.0x") &&
       // The waveform path reads a WAVE's whole data chunk before it plays, as the program's design has it.
       compare("WAVE 1 hour", ours("hour.wav"), "mpv --ao=pcm", mpv("hour.wav"), std::min(runs, 3),
               "figure (the whole data chunk is read first)");

  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  fs::current_path("/");
  fs::remove_all(work);
  return ok ? 0 : 1;
}
