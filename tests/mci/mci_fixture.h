// What the MCI tests share: a task with drive C: on a fresh directory (which is also the Windows
// directory), the event log captured, and the mixer pulled by hand in 10 ms steps.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <dirent.h>
#include <unistd.h>

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/task.h"
#include "host/audio/audio_output.h"
#include "audio/mixer.h"
#include "audio/audio_mixer.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"
#include "runtime/runtime_config.h"
#include "kernel/dos_path.h"
#include "mmsystem/mci.h"
#include "support/mci_test_device.h"
#include "support/builders/midi.h"

namespace tl::test {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr size_t kStepFrames = 441;  // 10 ms of the mixer

// Entries of a /proc/self folder: open descriptors, running threads.
inline size_t countEntries(const char* folder) {
  size_t count = 0;
  if (DIR* dir = opendir(folder)) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

// The process's threads, counted once ThreadSanitizer's own helper runs (it starts with the first
// thread a process makes), so that a worker left behind can be seen to end.
class ThreadCensus {
 public:
  ThreadCensus() {
    std::thread([] {}).join();
    threads_ = countEntries("/proc/self/task");
  }
  // True once no more threads run than when counted, waiting up to `limit` for them to end.
  bool backWithin(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (countEntries("/proc/self/task") > threads_ && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return countEntries("/proc/self/task") <= threads_;
  }

 private:
  size_t threads_ = 0;
};

class MciFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = fs::temp_directory_path() / ("tonlark-mci-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    runtime::RuntimeConfig config;
    config.windowsDir = dir_.string();
    config.audio = runtime::AudioKind::Null;
    runtime::setRuntimeConfig(config);
    // The null driver on the virtual clock: audio output is open, and renders only when the
    // clock moves or a test pulls the mixer itself.
    ASSERT_TRUE(host::startAudio(config));
    kernel::setDriveTable({{'C', dir_.string()}});
    runtime::openEventLog(log_);
    writeText("win.ini", smallSoundfontSection());
  }

  // The small General MIDI soundfont where it is installed: it loads in a tenth of the time.
  static std::string smallSoundfontSection() {
    const char* small = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    return fs::exists(small) ? std::string("[mci]\nsoundfont=") + small + "\n" : std::string();
  }

  void TearDown() override {
    test::clearMciTestDevices();
    host::stopAudio();
    testing::startFreshTask();
    runtime::closeEventLog();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path path(const std::string& name) const { return dir_ / name; }

  void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    testdata::writeFile(path(name), bytes);
  }

  void writeText(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }

  // Pulls `ms` milliseconds from the mixer, in 10 ms steps as the virtual clock does; returns the output.
  std::vector<float> render(uint32_t ms) {
    std::vector<float> out;
    std::vector<float> step(kStepFrames * audio::kMixChannels);
    for (uint32_t done = 0; done < ms; done += 10) {
      audio::theMixer().mix(step.data(), kStepFrames);
      out.insert(out.end(), step.begin(), step.end());
    }
    return out;
  }

  MCIERROR open(const char* element, MCIDEVICEID& id) {
    MCI_OPEN_PARMS parms{};
    parms.lpstrElementName = element;
    MCIERROR error = mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, DWORD_PTR(&parms));
    id = parms.wDeviceID;
    return error;
  }

  // A status item the device answers (the test fails when it does not).
  DWORD statusItem(MCIDEVICEID id, DWORD item) {
    MCI_STATUS_PARMS parms{};
    parms.dwItem = item;
    EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, DWORD_PTR(&parms)), 0u);
    return parms.dwReturn;
  }

  DWORD mode(MCIDEVICEID id) {
    MCI_STATUS_PARMS parms{};
    parms.dwItem = MCI_STATUS_MODE;
    EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, DWORD_PTR(&parms)), 0u);
    return parms.dwReturn;
  }

  // The events of one kind logged so far.
  std::vector<Json> events(const std::string& kind) const {
    std::vector<Json> found;
    std::istringstream lines(log_.str());
    for (std::string line; std::getline(lines, line);) {
      auto event = Json::parse(line);
      if (event["event"] == kind) found.push_back(event);
    }
    return found;
  }

  // The MM_MCINOTIFY flags posted so far, in order, for one device.
  std::vector<int> notifications(MCIDEVICEID id) const {
    std::vector<int> flags;
    for (const auto& event : events("mci-notify"))
      if (event["id"] == id) flags.push_back(event["flags"].get<int>());
    return flags;
  }

  fs::path dir_;
  std::ostringstream log_;
};

using testdata::SmfWriter;

}  // namespace tl::test
