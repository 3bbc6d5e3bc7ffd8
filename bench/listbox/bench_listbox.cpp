// List boxes with tens of thousands of entries: sorted insertion of 30,000 file names in the
// order a directory gives them, LB_FINDSTRING on the full list, and deleting entries one by one.
#include <benchmark/benchmark.h>

#include "support/gbench_rows.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

#include "user/display_driver.h"
#include "user/dialog_manager.h"

namespace {

constexpr int kEntries = 30000;

std::vector<std::string> shuffledNames() {
  std::vector<std::string> names;
  char name[32];
  for (int i = 0; i < kEntries; ++i) {
    std::snprintf(name, sizeof name, "%s%05d.wav", (i % 3) ? "track" : "Take", (i * 7919) % 100000);
    names.emplace_back(name);
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(42));
  return names;
}

// A list box on its own dialog, made afresh for each measurement.
struct ListBox {
  ListBox(DWORD style) {
    tl::user::resetUser();
    tl::res::DialogTemplate t;
    t.name = "Bench";
    t.style = WS_POPUP;
    t.cx = 200, t.cy = 200;
    t.items = {{424, "ListBox", "", static_cast<uint32_t>(WS_CHILD | WS_VISIBLE | style), 0, 0, 100, 100}};
    dialog = tl::user::createDialog(
        t, 0, [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return FALSE; }, 0);
    list = GetDlgItem(dialog, 424);
  }
  ~ListBox() { tl::user::resetUser(); }
  LRESULT send(UINT msg, WPARAM wParam, const std::string& text) {
    return SendMessage(list, msg, wParam, reinterpret_cast<LPARAM>(text.c_str()));
  }
  HWND dialog = 0;
  HWND list = 0;
};

void SortedInsertion(benchmark::State& state) {
  std::vector<std::string> names = shuffledNames();
  for (auto _ : state) {
    state.PauseTiming();
    ListBox box(LBS_SORT | LBS_NOTIFY);
    state.ResumeTiming();
    for (const std::string& name : names) box.send(LB_ADDSTRING, 0, name);
    benchmark::DoNotOptimize(SendMessage(box.list, LB_GETCOUNT, 0, 0));
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(SortedInsertion)->Unit(benchmark::kMillisecond);

void FindStringOnAFullList(benchmark::State& state) {
  std::vector<std::string> names = shuffledNames();
  ListBox box(0);
  for (const std::string& name : names) box.send(LB_ADDSTRING, 0, name);
  // The queue's duplicate test: a prefix that only the last entry has, searched from the top.
  std::string last = names.back();
  for (auto& c : last) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (auto _ : state) benchmark::DoNotOptimize(box.send(LB_FINDSTRING, static_cast<WPARAM>(-1), last));
}
BENCHMARK(FindStringOnAFullList)->Unit(benchmark::kMicrosecond);

void DeleteFromTheFront(benchmark::State& state) {
  std::vector<std::string> names = shuffledNames();
  for (auto _ : state) {
    state.PauseTiming();
    ListBox box(LBS_SORT);
    for (const std::string& name : names) box.send(LB_ADDSTRING, 0, name);
    state.ResumeTiming();
    while (SendMessage(box.list, LB_DELETESTRING, 0, 0) > 0) {
    }
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(DeleteFromTheFront)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRows(argc, argv); }
