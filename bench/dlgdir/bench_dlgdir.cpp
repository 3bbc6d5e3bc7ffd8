// DlgDirList over a directory of 20,000 files of mixed extensions, filling sorted list boxes,
// beside `ls` listing and sorting the same directory in the same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/dos_path.h"

#include <windows.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 20000;
constexpr int kFileList = 10;
constexpr int kDirList = 11;
constexpr int kPathLine = 12;

class Fixture {
 public:
  Fixture() {
    root_ = fs::temp_directory_path() / ("tonlark-bench-dlgdir-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "big");
    const char* extensions[] = {".wav", ".mid", ".voc", ".txt", ".WAV", ".ogg", ""};
    for (int i = 0; i < kFiles; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, "Track%05d%s", (i * 7919) % kFiles, extensions[i % 7]);
      std::ofstream(root_ / "big" / name);
    }
    for (int i = 0; i < 20; ++i) fs::create_directories(root_ / "big" / ("Folder" + std::to_string(i)));
    tl::kernel::setDriveTable({{'C', root_.string()}, {'Z', "/"}});

    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "BenchDlgDir";
    RegisterClass(&wc);
    window_ = CreateWindow("BenchDlgDir", "", 0, 0, 0, 400, 300, 0, 0, 0, nullptr);
    CreateWindow("LISTBOX", "", WS_CHILD | LBS_STANDARD, 0, 0, 100, 200, window_, kFileList, 0, nullptr);
    CreateWindow("LISTBOX", "", WS_CHILD | LBS_STANDARD, 100, 0, 100, 200, window_, kDirList, 0, nullptr);
    CreateWindow("STATIC", "", WS_CHILD, 0, 200, 200, 20, window_, kPathLine, 0, nullptr);
  }
  ~Fixture() {
    DestroyWindow(window_);
    std::error_code error;
    fs::remove_all(root_, error);
  }
  HWND window() const { return window_; }
  std::string bigDirectory() const { return (root_ / "big").string(); }

 private:
  fs::path root_;
  HWND window_ = 0;
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void listFiles(benchmark::State& state, const char* pattern, UINT attributes, int listBox) {
  Fixture& f = fixture();
  for (auto _ : state) {
    char path[128];
    std::strcpy(path, pattern);
    if (DlgDirList(f.window(), path, listBox, kPathLine, attributes) == 0) state.SkipWithError("DlgDirList failed");
  }
  state.counters["listed"] = static_cast<double>(SendDlgItemMessage(f.window(), listBox, LB_GETCOUNT, 0, 0));
}

void BM_DlgDirList_WaveFiles(benchmark::State& state) { listFiles(state, "C:\\BIG\\*.wav", 0, kFileList); }
void BM_DlgDirList_AllFiles(benchmark::State& state) { listFiles(state, "C:\\BIG\\*.*", 0, kFileList); }
void BM_DlgDirList_DirectoriesAndDrives(benchmark::State& state) {
  listFiles(state, "C:\\BIG\\*.*", DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY, kDirList);
}

// `ls` reading and sorting the same directory, its output thrown away.
void BM_LsSorted(benchmark::State& state) {
  std::string directory = fixture().bigDirectory();
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("ls"), const_cast<char*>(directory.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ) != 0) state.SkipWithError("cannot run ls");
    int status = 0;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
  }
}

}  // namespace

BENCHMARK(BM_DlgDirList_WaveFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DlgDirList_AllFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DlgDirList_DirectoriesAndDrives)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LsSorted)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
