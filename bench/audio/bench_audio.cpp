// The waveform device's cost for 30 s of 44.1 kHz stereo output, for a passthrough block (16-bit
// stereo 44,100 Hz), 8-bit mono 11,025 Hz (resampled to 44,100 Hz stereo) and IMA ADPCM, beside sox
// turning the same files into the same output (`sox FILE -t null - rate 44100 channels 2`): whole
// process against whole process, each reading its file, the medians of interleaved runs of wall
// and CPU time (wait4), and callgrind's count of every instruction of each process.
//
//   bench_audio                      make the files with sox, measure and print the rows
//   bench_audio --render FILE SECS   render FILE for SECS seconds of output (the process measured)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <mmsystem.h>

#include "audio/audio_mixer.h"
#include "host/audio/audio_output.h"
#include "runtime/clock.h"
#include "runtime/runtime_config.h"
#include "kernel/dos_path.h"
#include "mmsystem/wave_out_sized.h"
#include "support/builders/mmio_wave.h"
#include "support/measure.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 30;

// Plays the file on the null driver for `seconds` of output; the wall time of the rendering.
std::optional<double> render(const std::string& path, int seconds) {
  tl::kernel::setDriveTable({{'Z', "/"}});
  tl::kernel::setCurrentDrive('Z');
  std::optional<testdata::WaveImage> wave = testdata::readWaveWithMmio(path);
  if (!wave) return std::nullopt;
  tl::runtime::resetClock(true);
  tl::runtime::RuntimeConfig config;
  config.audio = tl::runtime::AudioKind::Null;
  if (!tl::host::startAudio(config)) return std::nullopt;
  HWAVEOUT handle = 0;
  if (tl::mmsystem::waveOutOpenSized(&handle, WAVE_MAPPER, reinterpret_cast<const WAVEFORMAT*>(wave->format.data()),
                                     wave->format.size(), 0, 0) != MMSYSERR_NOERROR)
    return std::nullopt;
  WAVEHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(wave->data.data());
  header.dwBufferLength = static_cast<DWORD>(wave->data.size());
  header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  header.dwLoops = 0xFFFFFFFF;  // never runs dry, whatever the length
  waveOutPrepareHeader(handle, &header, sizeof header);
  waveOutWrite(handle, &header, sizeof header);
  const auto start = std::chrono::steady_clock::now();
  for (int step = 0; step < seconds * 100; ++step) tl::runtime::advanceVirtualClock(10);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  waveOutReset(handle);
  waveOutUnprepareHeader(handle, &header, sizeof header);
  waveOutClose(handle);
  tl::host::stopAudio();
  return wall;
}

// Runs a command; its standard error (where valgrind reports) as text.
std::string runForStderr(const std::string& command) {
  const std::string errFile =
      (fs::temp_directory_path() / ("tl-bench-audio-" + std::to_string(::getpid()) + ".err")).string();
  std::system((command + " >/dev/null 2>" + errFile).c_str());
  std::ifstream in(errFile);
  std::stringstream text;
  text << in.rdbuf();
  fs::remove(errFile);
  return text.str();
}

std::optional<double> collectedInstructions(const std::string& valgrindOutput) {
  std::smatch match;
  static const std::regex collected(R"(Collected : ([0-9]+))");
  if (!std::regex_search(valgrindOutput, match, collected)) return std::nullopt;
  return std::stod(match[1]);
}

struct Source {
  const char* name;
  const char* soxFormat;
};

constexpr int kRuns = 7;

int benchmarkAll(const char* self) {
  const Source sources[] = {
      {"passthrough 16-bit stereo 44,100 Hz", "-r 44100 -c 2 -b 16 -e signed-integer"},
      {"8-bit mono 11,025 Hz", "-r 11025 -c 1 -b 8 -e unsigned-integer"},
      {"IMA ADPCM stereo 44,100 Hz", "-r 44100 -c 2 -e ima-adpcm"},
  };
  const fs::path dir = fs::temp_directory_path() / ("tl-bench-audio-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const bool haveValgrind = std::system("valgrind --version >/dev/null 2>&1") == 0;
  const std::string peerName = "sox rate 44100 channels 2";
  int index = 0;
  for (const Source& source : sources) {
    const fs::path file = dir / ("source" + std::to_string(index++) + ".wav");
    const std::string make = std::string("sox -D -n ") + source.soxFormat + " " + file.string() + " synth " +
                             std::to_string(kSeconds) + " sine 440 sine 1250 vol 0.5 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
      std::fprintf(stderr, "bench_audio: sox could not make %s\n", file.c_str());
      return 1;
    }
    const std::vector<std::string> ours = {self, "--render", file.string(), std::to_string(kSeconds)};
    const std::vector<std::string> sox = {"sox", file.string(), "-t", "null", "-", "rate", "44100", "channels", "2"};
    const std::string row = std::string(source.name) + ", " + std::to_string(kSeconds) + " s";
    auto compared = bench::compareInterleaved(
        kRuns, [&] { return bench::runProcess(ours); }, [&] { return bench::runProcess(sox); });
    if (!compared) {
      std::fprintf(stderr, "bench_audio: could not play %s\n", file.c_str());
      return 1;
    }
    bench::printCompared(row, peerName, *compared, "none set");
    if (haveValgrind) {
      auto join = [](const std::vector<std::string>& words) {
        std::string line;
        for (const std::string& word : words) line += " '" + word + "'";
        return line;
      };
      const char* callgrind = "valgrind --tool=callgrind --callgrind-out-file=/dev/null";
      std::optional<double> oursCount = collectedInstructions(runForStderr(callgrind + join(ours)));
      std::optional<double> soxCount = collectedInstructions(runForStderr(callgrind + join(sox)));
      if (oursCount && soxCount)
        bench::printRow(row + ", instructions", bench::format("%.3g", *oursCount),
                        peerName + ": " + bench::format("%.3g", *soxCount), *oursCount / *soxCount, "none set");
    }
  }
  if (!haveValgrind) std::printf("(valgrind is missing: no instruction counts)\n");
  fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--render") return render(argv[2], std::atoi(argv[3])) ? 0 : 1;
  return benchmarkAll(argv[0]);
}
