// Whole-call benchmarks of the sound readers beside their anchors, in one run, the medians of
// interleaved runs:
//  - PlayWaveFile of an hour of CD audio (600 MB) until the block is playing, beside one read()
//    of the same cached file into one newly allocated buffer, each timed around the call; peak
//    memory while it plays.
//  - PlayVocFile of about 100 MB of Voice blocks until the block is playing, beside
//    `sox file.voc -t null -`: whole process against whole process (wall, and CPU from wait4).
// Each reader call runs in a child process of its own, so its peak memory is its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "bench_files.h"
#include "support/measure.h"
#include "sound/sound.h"
#include "sound/sound_session.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each benchmark alternates this many anchor runs with reader runs, so both see the same cached
// file and machine state.
constexpr int kRuns = 5;

// Uses the steady clock, so a wall-clock change during a run cannot skew a timing.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Peak resident memory of this process in MB.
double peakResidentMB() {
  // VmHWM is the kernel's resident high-water mark in kB, so dividing by 1024 gives MB. It covers
  // the whole life of the process, which is why each reader call gets a child of its own. The
  // result is 0 when the line is absent.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

// The anchor: open, size, allocate and read the whole file in one call, with the timing stopped
// before the buffer is freed. A short read is reported on stderr, but its time is still returned.
double readWholeFileOnce(const std::string& path) {
  Clock::time_point start = Clock::now();
  int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st {};
  ::fstat(fd, &st);
  char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(st.st_size)));
  ssize_t got = ::read(fd, buffer, static_cast<size_t>(st.st_size));
  ::close(fd);
  double seconds = secondsSince(start);
  if (got != st.st_size) std::fprintf(stderr, "short read of %s\n", path.c_str());
  std::free(buffer);
  return seconds;
}

// Copied byte for byte through the pipe from the child. The defaults stand for failure: the parent
// falls back to them when the child writes nothing, so a result of -1 means no successful call.
struct ChildResult {
  double seconds = -1;
  double peakMB = 0;
  int result = -1;
  // Filled in by the parent after wait4, not by the child.
  bench::ProcessCost process;  // the child's whole life, from the fork to its end
};

// Runs one reader call in a child with a fresh platform session.
template <typename Call>
ChildResult inChild(const soundbench::fs::path& dir, Call call) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  // Taken before the fork, so the process wall time includes the fork, session setup and shutdown.
  const Clock::time_point forked = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ChildResult r;
    {
      // The block scope runs the session's destructor before the result is written. This matters
      // because _exit skips static destructors and atexit handlers.
      soundtest::SoundSession session(dir, false);
      Clock::time_point start = Clock::now();
      // Only the call itself is timed, not the session setup or the playback that follows.
      r.result = call(session.window());
      r.seconds = secondsSince(start);
      // Only a successful call is played on. Two seconds are advanced, the peak is sampled while
      // the block plays, then the wave output is reset and the devices get up to a second to
      // close.
      if (r.result == 0) {
        session.advance(2000);  // two seconds of playback
        r.peakMB = peakResidentMB();
        WaveReset();
        session.runUntilDevicesClosed(1000);
      }
    }
    ssize_t ignored = ::write(fds[1], &r, sizeof r);
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildResult r;
  // A short read, for example after the child crashed before writing, resets r to the defaults so
  // the caller sees failure.
  if (::read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r = {};
  ::close(fds[0]);
  rusage usage{};
  ::wait4(pid, nullptr, 0, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  // The peak memory is the child's own reading, carried through unchanged.
  r.process = {secondsSince(forked), seconds(usage.ru_utime) + seconds(usage.ru_stime), r.peakMB};
  return r;
}

using bench::median;

void benchWave(const soundbench::fs::path& dir) {
  soundbench::fs::path wave = soundbench::hourOfCdWave(dir);
  double fileMB = static_cast<double>(soundbench::fs::file_size(wave)) / (1024 * 1024);
  // This first read is discarded; it warms the page cache so every timed run reads cached data.
  readWholeFileOnce(wave.string());  // into the page cache

  std::vector<double> anchor, reader, peaks;
  for (int i = 0; i < kRuns; ++i) {
    anchor.push_back(readWholeFileOnce(wave.string()));
    std::string name = soundtest::SoundSession::dosPath(wave);
    ChildResult r = inChild(dir, [&](HWND hwnd) { return PlayWaveFile(name.data(), hwnd); });
    // The first failed call ends this benchmark, and none of its rows are printed.
    if (r.result != 0) {
      std::printf("PlayWaveFile failed (%d)\n", r.result);
      return;
    }
    reader.push_back(r.seconds);
    peaks.push_back(r.peakMB);
  }
  std::printf("WAVE, %.0f MB, 16-bit 44.1 kHz stereo (%d runs, median / best)\n", fileMB, kRuns);
  std::printf("  one read() into a new buffer   %6.3f s / %6.3f s\n", median(anchor),
              *std::min_element(anchor.begin(), anchor.end()));
  std::printf("  PlayWaveFile until playing     %6.3f s / %6.3f s\n", median(reader),
              *std::min_element(reader.begin(), reader.end()));
  // The worst run is reported rather than the median, since the limit bounds the worst case. For
  // example, 635,040,044 bytes is about 605.6 MB, so a peak of 640 MB prints "file + 34 MB".
  std::printf("  peak memory while playing      %6.0f MB (file + %.0f MB; limit file + 40 MB)\n",
              *std::max_element(peaks.begin(), peaks.end()), *std::max_element(peaks.begin(), peaks.end()) - fileMB);
  bench::printRow("PlayWaveFile of a 1-hour WAVE until playing", bench::ms(median(reader)),
                  "one read() into a new buffer: " + bench::ms(median(anchor)), median(reader) / median(anchor),
                  "none set");
  const double peak = *std::max_element(peaks.begin(), peaks.end());
  bench::printRow("1-hour WAVE, peak memory while playing", bench::format("%.0f MB", peak),
                  "the file: " + bench::format("%.0f MB", fileMB), peak / fileMB, "<= file + 40 MB");
}


void benchVoice(const soundbench::fs::path& dir) {
  uint64_t playable = 0;
  // The builder reports, through playable, how many sample bytes PlayVocFile should keep.
  soundbench::fs::path voc = soundbench::hundredMegabyteVoice(dir, playable);
  double fileMB = static_cast<double>(soundbench::fs::file_size(voc)) / (1024 * 1024);
  readWholeFileOnce(voc.string());

  std::vector<double> sox, reader, anchor, soxCpu, readerWall, readerCpu;
  for (int i = 0; i < kRuns; ++i) {
    anchor.push_back(readWholeFileOnce(voc.string()));
    // A failed sox run simply adds no sample, and the sox rows are printed only if at least one
    // sox run succeeded.
    if (auto s = bench::runProcess({"sox", voc.string(), "-t", "null", "-"})) {
      sox.push_back(s->wallSeconds);
      soxCpu.push_back(s->cpuSeconds);
    }
    std::string name = soundtest::SoundSession::dosPath(voc);
    ChildResult r = inChild(dir, [&](HWND hwnd) {
      int result = PlayVocFile(hwnd, name.data());
      // A mismatch between dwVocDataSize and the expected byte count is only warned about; the run
      // still counts as long as the call returned 0.
      if (result == 0 && dwVocDataSize != playable)
        std::fprintf(stderr, "PlayVocFile kept %u bytes, expected %llu\n", dwVocDataSize,
                     static_cast<unsigned long long>(playable));
      return result;
    });
    if (r.result != 0) {
      std::printf("PlayVocFile failed (%d)\n", r.result);
      return;
    }
    reader.push_back(r.seconds);
    // Whole-process wall and CPU are what get compared with sox, because sox is measured as a
    // whole process too.
    readerWall.push_back(r.process.wallSeconds);
    readerCpu.push_back(r.process.cpuSeconds);
  }
  if (!sox.empty()) {
    const std::string row = "PlayVocFile of 100 MB of Voice blocks until playing, whole process";
    bench::printRow(row + ", wall", bench::ms(median(readerWall)), "sox -t null: " + bench::ms(median(sox)),
                    median(readerWall) / median(sox), "none set");
    bench::printRow(row + ", CPU", bench::ms(median(readerCpu)), "sox -t null: " + bench::ms(median(soxCpu)),
                    median(readerCpu) / median(soxCpu), "none set");
  }
  std::printf("Voice, %.0f MB in blocks of 8 MB and smaller, %.0f MB playable (%d runs, median)\n", fileMB,
              static_cast<double>(playable) / (1024 * 1024), kRuns);
  if (!sox.empty())
    std::printf("  sox file.voc -t null -         %6.3f s  %7.0f MB/s\n", median(sox), fileMB / median(sox));
  else
    std::printf("  sox file.voc -t null -         failed\n");
  std::printf("  one read() into a new buffer   %6.3f s  %7.0f MB/s\n", median(anchor), fileMB / median(anchor));
  std::printf("  PlayVocFile until playing      %6.3f s  %7.0f MB/s\n", median(reader), fileMB / median(reader));
  // A ratio above 1 means PlayVocFile reached playing faster than sox finished decoding to null.
  if (!sox.empty()) std::printf("  throughput ratio               %6.1fx\n", median(sox) / median(reader));
}

}  // namespace

int main() {
  // The directory is kept between runs, and the big files are rewritten only when their size
  // differs from the expected one.
  soundbench::fs::path dir = "/tmp/tonlark-bench";
  soundbench::fs::create_directories(dir);
  benchWave(dir);
  benchVoice(dir);
  return 0;
}
