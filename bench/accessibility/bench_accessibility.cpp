// What the accessibility bridge adds to one change of a control: the player's dialog (from the
// program's own resources, its lists filled), the bridge joined to a display driver that does
// nothing, and a private bus standing in for the accessibility bus, so that each change is
// rebuilt, compared and sent as events. One iteration: the status line's text changes and the
// modal loop goes idle once. Baseline: the same without the bridge.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <windows.h>

#include "bwcc/bwcc.h"
#include "host/a11y/accessibility_bridge.h"
#include "kernel/resources.h"
#include "user/dialog_manager.h"
#include "user/display_driver.h"
#include "support/gbench_rows.h"
#include "support/measure.h"

namespace {

constexpr int kStatus = 402;
constexpr int kLists[] = {424, 426, 428};
constexpr int kEntries = 100;

// A display driver that shows nothing and never waits.
class NoDisplay final : public tl::user::DisplayDriver {
 public:
  tl::user::IdleResult idle(const tl::user::IdleRequest&) override { return tl::user::IdleResult::Continue; }
};

// A private message bus for the bridge to send its events on; none when dbus-daemon is missing.
// The daemon writes its address into a file of its own, read once it holds a whole line.
class PrivateBus {
 public:
  PrivateBus()
      : addressFile_(std::filesystem::temp_directory_path() /
                     ("tl-bench-bus-" + std::to_string(getpid()) + ".address")),
        daemon_({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, outputTo(addressFile_)) {
    for (int i = 0; daemon_.started() && i < 500; ++i) {
      std::ifstream in(addressFile_);
      if (std::getline(in, address_) && !in.eof()) break;  // the line's end was read
      address_.clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::filesystem::remove(addressFile_);
  }
  const std::string& address() const { return address_; }

 private:
  static bench::ProcessOptions outputTo(const std::filesystem::path& file) {
    bench::ProcessOptions options;
    options.output = file.string();
    return options;
  }

  std::filesystem::path addressFile_;
  bench::Process daemon_;
  std::string address_;
};

HWND openPlayerDialog() {
  const tl::res::DialogTemplate* player = tl::res::findDialog("Play");
  if (!player || !tl::bwcc::registerClasses()) return 0;  // the dialog's class is Bordlg
  HWND dialog = tl::user::createDialog(
      *player, 0, [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return FALSE; }, 0);
  for (int list : kLists)
    for (int i = 0; i < kEntries; ++i)
      SendDlgItemMessage(dialog, list, LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(("C:\\SOUNDS\\TRACK" + std::to_string(i) + ".WAV").c_str()));
  ShowWindow(dialog, SW_SHOW);
  return dialog;
}

void StatusChange(benchmark::State& state, bool bridged) {
  PrivateBus bus;
  if (bridged && bus.address().empty()) {
    state.SkipWithError("no dbus-daemon");
    return;
  }
  setenv("AT_SPI_BUS_ADDRESS", bus.address().c_str(), 1);
  tl::user::resetUser();
  std::unique_ptr<tl::user::DisplayDriver> display = std::make_unique<NoDisplay>();
  if (bridged) display = tl::host::a11y::attachAccessibility(std::move(display), false);
  tl::user::setDisplayDriver(std::move(display));
  HWND dialog = openPlayerDialog();
  if (!dialog) {
    state.SkipWithError("the Play dialog cannot be made");
    return;
  }
  tl::user::displayDriver().idle({});
  int n = 0;
  for (auto _ : state) {
    SetDlgItemText(dialog, kStatus, (n++ & 1) ? "C:\\SOUNDS\\TRACK1.WAV" : "Idle");
    tl::user::displayDriver().idle({});
  }
  tl::user::resetUser();
  tl::user::setDisplayDriver(nullptr);
}

BENCHMARK_CAPTURE(StatusChange, without_bridge, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(StatusChange, with_bridge, true)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRows(argc, argv); }
