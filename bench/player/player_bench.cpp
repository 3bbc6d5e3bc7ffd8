// Benchmarks of the player inside a real player dialog on the headless display:
//  - RefreshFileLists on a directory of 20,000 files of mixed extensions (the listing beside
//    `ls -f | sort`, whole process against whole process, is bench/dlgdir's);
//  - the completion step (release, next entry, start) with a queue of 10,000 entries, timed
//    at every MM_WOM_DONE while the script plays the queue with Loop and Random.
#include <benchmark/benchmark.h>

#include "support/gbench_rows.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>
#include <mmsystem.h>
#include <crt.h>

#include "app/app.h"
#include "audio/audio_mixer.h"
#include "host/audio/audio_output.h"
#include "automation/script.h"
#include "runtime/clock.h"
#include "user/display_driver.h"
#include "crt/display_factory.h"
#include "runtime/runtime_config.h"
#include "kernel/task.h"
#include "player/player.h"
#include "support/builders/wave.h"

namespace {

namespace fs = std::filesystem;

// The listing folder gets 20,000 empty files whose names cycle through five extensions, so the
// "*.wav" filter keeps one file in five.
constexpr int kListedFiles = 20000;
constexpr int kQueuedFiles = 10000;

// The root of the run's own folders, named after the process id; drive C maps to its "c" folder,
// and main removes it at the end.
fs::path gRoot;
// Set in WM_INITDIALOG before the benchmarks run, since refreshWithFilter refreshes this dialog.
HWND gPlayer;
// One sample per MM_WOM_DONE, in microseconds, in arrival order; reportCompletions sorts a copy.
std::vector<double> gCompletionMicros;

void writeTinyWave(const fs::path& path) {
  // 16-bit mono 44100 Hz, 44 frames (1 ms) of silence.
  testdata::writeFile(path, testdata::waveFile(testdata::pcmFormat(1, 44100, 16), testdata::Bytes(88, 0)));
}

void makeFolders() {
  gRoot = fs::temp_directory_path() / ("tonlark-bench-" + std::to_string(::getpid()));
  fs::create_directories(gRoot / "c" / "big");
  fs::create_directories(gRoot / "c" / "queue");
  fs::create_directories(gRoot / "windows");
  const char* extensions[] = {".wav", ".mid", ".voc", ".txt", ".ogg"};
  for (int i = 0; i < kListedFiles; ++i) {
    char name[32];
    // 7919 shares no factor with 20,000, so i*7919 % 20000 gives each number once, out of order: i
    // = 1 gives f07919.mid, i = 2 gives f15838.voc.
    std::snprintf(name, sizeof name, "f%05d%s", (i * 7919) % kListedFiles, extensions[i % 5]);
    // Opening the stream creates an empty file, and the temporary closes it at once.
    std::ofstream(gRoot / "c" / "big" / name);
  }
  for (int i = 0; i < kQueuedFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "q%05d.wav", i);
    writeTinyWave(gRoot / "c" / "queue" / name);
  }
}

void refreshWithFilter(benchmark::State& state, const char* filter) {
  lstrcpy(szSoundDir, "C:\\BIG\\");
  lstrcpy(szFileSpec, filter);
  for (auto _ : state) RefreshFileLists(gPlayer);
  state.counters["listed"] = static_cast<double>(SendDlgItemMessage(gPlayer, IDC_FILES, LB_GETCOUNT, 0, 0));
}

void BM_RefreshFileLists_AllFiles(benchmark::State& state) { refreshWithFilter(state, "*.*"); }
void BM_RefreshFileLists_WaveFilter(benchmark::State& state) { refreshWithFilter(state, "*.wav"); }

BENCHMARK(BM_RefreshFileLists_AllFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshFileLists_WaveFilter)->Unit(benchmark::kMillisecond);

// The player dialog's own procedure, with the benchmarks run once it is set up and every
// completion notice timed from its arrival to the start of the next entry.
BOOL BenchPlayerProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
  // PLAYDLG handles the message first, so the dialog is set up before the benchmarks use it; the
  // benchmarks run here, before the script drives the dialog.
  if (message == WM_INITDIALOG) {
    BOOL result = PLAYDLG(hDlg, message, wParam, lParam);
    gPlayer = hDlg;
    bench::RowReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Undoes the directory and filter that refreshWithFilter left, so the script starts from the
    // current directory's WAVE files.
    lstrcpy(szSoundDir, "");
    lstrcpy(szFileSpec, "*.wav");
    RefreshFileLists(hDlg);
    return result;
  }
  // Only PLAYDLG's handling of the notice is timed; the wait before it arrives is not.
  if (message == MM_WOM_DONE) {
    auto start = std::chrono::steady_clock::now();
    BOOL result = PLAYDLG(hDlg, message, wParam, lParam);
    auto elapsed = std::chrono::steady_clock::now() - start;
    gCompletionMicros.push_back(std::chrono::duration<double, std::micro>(elapsed).count());
    return result;
  }
  return PLAYDLG(hDlg, message, wParam, lParam);
}

void reportCompletions() {
  std::vector<double> samples = gCompletionMicros;
  if (samples.empty()) {
    std::printf("completion step: no completion was timed\n");
    return;
  }
  std::sort(samples.begin(), samples.end());
  // Picks the sample at floor(q * (n - 1)): with 101 samples, q = 0.99 takes index 99 and q = 0.5
  // takes index 50.
  auto at = [&samples](double q) { return samples[static_cast<size_t>(q * static_cast<double>(samples.size() - 1))]; };
  std::printf(
      "completion step, queue of %d entries, Loop and Random: %zu steps, median %.0f us, "
      "p99 %.0f us, max %.0f us\n",
      kQueuedFiles, samples.size(), at(0.5), at(0.99), samples.back());
  const std::string row = "completion step, queue of " + std::to_string(kQueuedFiles) + " with Loop and Random";
  // There is no peer, so its column reads "none" and the ratio 0.
  bench::printRow(row + ", median", bench::format("%.0f us", at(0.5)), "none", 0, "none set");
  bench::printRow(row + ", p99", bench::format("%.0f us", at(0.99)), "none", 0, "none set");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  bench::initializeRepeated(&argc, argv, args);
  makeFolders();

  tl::runtime::RuntimeConfig config;
  config.display = tl::runtime::DisplayKind::Headless;
  config.audio = tl::runtime::AudioKind::Null;
  config.scriptPath = "-";
  config.windowsDir = (gRoot / "windows").string();
  config.drives = "C=" + (gRoot / "c").string();
  tl::runtime::setRuntimeConfig(config);

  // The script names the queue folder's WAVE files, waits 30000 while the queue plays, then closes
  // the dialog through its system menu, which ends DialogBox.
  const std::string script =
      "click 439\nclick 440\nfocus 422\ntype \"c:\\\\queue\\\\*.wav\"\nkey ENTER\nclick 403\nclick 435\n"
      "wait 30000\nclick 451\nwait 100\nsysmenu close\n";
  std::string error;
  auto display = tl::crt::createDisplayDriver(config, tl::automation::parseScript(script), error);
  if (!display) {
    std::fprintf(stderr, "bench_player: %s\n", error.c_str());
    return 1;
  }
  tl::runtime::resetClock(true);
  tl::kernel::initTask(config, "");
  tl::host::startAudio(config);
  tl::user::setDisplayDriver(std::move(display));

  // DialogBox loads the "Play" template from hInst, so it must be set first.
  hInst = tl::kernel::kTaskInstance;
  HINSTANCE hBwcc = LoadLibrary("BWCC.DLL");
  DialogBox(hInst, "Play", 0, BenchPlayerProc);
  // LoadLibrary reports failure with a value below 32, so only a handle of 32 or more is freed.
  if (hBwcc >= 32) FreeLibrary(hBwcc);
  // Runs after DialogBox returns, so every completion the script caused is counted.
  reportCompletions();

  tl::host::stopAudio();
  tl::user::setDisplayDriver(nullptr);
  std::error_code ignored;
  fs::remove_all(gRoot, ignored);
  benchmark::Shutdown();
  return 0;
}
