// The player in real time, as a user runs it: the sdl display on a private Xvfb server and SDL's
// audio drivers pacing the output like a sound card.
//
//   gapless: two 1-second WAVE files given on the command line, played through SDL's disk driver
//            (which writes what the card would play); the longest silence between the first
//            sound and the last must stay within 1 ms (44 frames).
//   idle:    the dialog open with nothing playing (dummy audio driver) for 30 s; the CPU time the
//            process took must stay under 0.1 % of a core.
//
//   bench_realtime [gapless|idle]   both when none is named; exit status 1 when a check fails
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/builders/wave.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kRate = 44100;
constexpr size_t kMaxGapFrames = 44;
constexpr double kMaxIdleShare = 0.001;

// A process group of its own, ended with it.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment(extraEnvironment);
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    std::vector<char*> args, envs;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : environment) envs.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envs.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, args[0], &files, &attributes, args.data(), envs.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

template <typename Predicate>
bool waitFor(Predicate done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// user + system time of a process, in seconds.
double cpuSeconds(pid_t pid) {
  std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::vector<int16_t> tone(double hz) {
  std::vector<int16_t> samples;
  for (int i = 0; i < int(kRate); ++i) {
    auto value = int16_t(std::lround(16000 * std::sin(2 * M_PI * hz * i / kRate)));
    samples.push_back(value);
    samples.push_back(value);
  }
  return samples;
}

struct Session {
  fs::path dir;
  std::string display;
  std::unique_ptr<Child> server;

  explicit Session(const std::string& name) {
    dir = fs::temp_directory_path() / ("tonlark-bench-" + name + "-" + std::to_string(getpid()));
    fs::create_directories(dir / "windows");
    const int number = 90 + getpid() % 400;
    display = ":" + std::to_string(number);
    server = std::make_unique<Child>(std::vector<std::string>{"Xvfb", display, "-nolisten", "tcp"},
                                     std::vector<std::string>{});
    const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
    waitFor([&] { return fs::exists(socket); }, 10s);
  }
  ~Session() {
    server.reset();
    fs::remove_all(dir);
  }

  std::unique_ptr<Child> player(const std::string& audioDriver, const std::vector<std::string>& files,
                                std::vector<std::string> environment = {}) {
    std::vector<std::string> argv{TONLARK_PROGRAM};
    argv.insert(argv.end(), files.begin(), files.end());
    environment.insert(environment.end(),
                       {"DISPLAY=" + display, "TONLARK_DISPLAY=sdl", "SDL_AUDIODRIVER=" + audioDriver,
                        "TONLARK_WINDIR=" + (dir / "windows").string(), "TONLARK_LOG=" + (dir / "log.jsonl").string()});
    return std::make_unique<Child>(argv, environment);
  }
};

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
  return ok ? 0 : 1;
}
