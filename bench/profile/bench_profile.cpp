// Reading the player's five settings from a 10 MB settings file whose own section comes last:
// once with the file changed before every call, so each call reads and parses it (as every
// call did before parsed copies were kept), and once with the file unchanged.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/runtime_config.h"
#include "kernel/profile_cache.h"
#include "support/gbench_rows.h"

#include <windows.h>

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileBytes = 10u << 20;
constexpr char kIni[] = "tonlark.ini";

class Fixture {
 public:
  Fixture() {
    root_ = fs::temp_directory_path() / ("tonlark-bench-profile-" + std::to_string(::getpid()));
    fs::create_directories(root_);
    std::ofstream out(root_ / kIni, std::ios::binary);
    size_t written = 0;
    for (int section = 0; written < kFileBytes; ++section) {
      std::string text = "[Program" + std::to_string(section) + "]\n";
      for (int key = 0; key < 40; ++key) text += "setting" + std::to_string(key) + "=a value of some other program\n";
      out << text << "\n";
      written += text.size() + 1;
    }
    out << "[Tonlark]\nsounddir=C:\\SOUNDS\nfiletype=1\nloop=1\nrandom=0\nautostart=1\n";
    out.close();
    tl::runtime::RuntimeConfig config = tl::runtime::runtimeConfig();
    config.windowsDir = root_.string();
    tl::runtime::setRuntimeConfig(config);
    ageBy(3600);
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Gives the file a modification time `seconds` in the past, as a settings file has.
  void ageBy(time_t seconds) {
    timespec then{::time(nullptr) - seconds, 0};
    timespec times[2] = {then, then};
    ::utimensat(AT_FDCWD, (root_ / kIni).c_str(), times, 0);
  }

 private:
  fs::path root_;
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// The reads of the player's start.
void readFiveKeys(bool changeBeforeEach, benchmark::State& state) {
  char text[128];
  UINT sum = 0;
  auto changed = [&](time_t age) {
    if (!changeBeforeEach) return;
    state.PauseTiming();
    fixture().ageBy(age);
    state.ResumeTiming();
  };
  changed(3601);
  GetPrivateProfileString("Tonlark", "sounddir", "", text, sizeof text, kIni);
  changed(3602);
  sum += GetPrivateProfileInt("Tonlark", "filetype", 0, kIni);
  changed(3603);
  sum += GetPrivateProfileInt("Tonlark", "loop", 0, kIni);
  changed(3604);
  sum += GetPrivateProfileInt("Tonlark", "random", 0, kIni);
  changed(3605);
  sum += GetPrivateProfileInt("Tonlark", "autostart", 0, kIni);
  if (text[0] != 'C' || sum != 3) state.SkipWithError("the settings were not read");
}

void BM_FiveKeysParsedOnEveryCall(benchmark::State& state) {
  fixture();
  for (auto _ : state) readFiveKeys(true, state);
}
BENCHMARK(BM_FiveKeysParsedOnEveryCall)->Unit(benchmark::kMillisecond);

void BM_FiveKeysFromTheParsedCopy(benchmark::State& state) {
  fixture().ageBy(3600);
  tl::kernel::resetProfileCache();
  for (auto _ : state) readFiveKeys(false, state);
}
BENCHMARK(BM_FiveKeysFromTheParsedCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRows(argc, argv); }
