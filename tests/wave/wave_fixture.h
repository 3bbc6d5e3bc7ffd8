// In-process fixture for the waveform device: the wav: driver on the virtual clock writing a
// capture file, a window that receives the device's posted messages, and the event log in memory.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>
#include <mmsystem.h>

#include "support/task.h"
#include "host/audio/audio_output.h"
#include "audio/audio_mixer.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"
#include "runtime/fault_injection.h"
#include "runtime/runtime_config.h"
#include "runtime/task_resources.h"
#include "mmsystem/wave_out_sized.h"
#include "support/builders/capture.h"
#include "support/builders/wave.h"
#include "support/kept_captures.h"
#include "user/dialog_manager.h"

namespace wavetest {

namespace fs = std::filesystem;
using testdata::Bytes;
using testdata::pcm16;
using Json = nlohmann::ordered_json;

// A message the device posted, with the virtual time at which the loop would handle it.
struct Posted {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  uint64_t atMs;
};

inline LRESULT recordingWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class WaveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string testName = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(testName.begin(), testName.end(), '/', '-');
    capturePath_ = fs::temp_directory_path() / ("tl-wave-" + std::to_string(::getpid()) + "-" + testName + ".wav");
    tl::runtime::openEventLog(log_);
    tl::runtime::resetClock(true);
    tl::runtime::RuntimeConfig config;
    config.audio = tl::runtime::AudioKind::Wav;
    config.wavPath = capturePath_.string();
    ASSERT_TRUE(tl::host::startAudio(config));
    window_ = tl::testing::createPlainWindow("WaveTestWindow", recordingWindowProc, "wave test");
    ASSERT_NE(window_, 0);
  }

  void TearDown() override {
    for (HWAVEOUT handle : opened_) {  // what a failed test left open
      waveOutReset(handle);
      waveOutClose(handle);
    }
    tl::host::stopAudio();
    tl::testing::startFreshTask();
    tl::runtime::closeEventLog();
    testdata::keepCapture(capturePath_);
    fs::remove(capturePath_);
  }

  // Opened devices, closed by TearDown if a test did not get to it.
  void track(HWAVEOUT handle) { opened_.push_back(handle); }

  // Opens the device through the wave mapper with this window as callback.
  MMRESULT open(HWAVEOUT& handle, const Bytes& format) {
    MMRESULT result =
        tl::mmsystem::waveOutOpenSized(&handle, WAVE_MAPPER, reinterpret_cast<const WAVEFORMAT*>(format.data()),
                                       format.size(), window_, CALLBACK_WINDOW | WAVE_ALLOWSYNC);
    if (result == MMSYSERR_NOERROR) track(handle);
    return result;
  }
  static MMRESULT query(const Bytes& format) {
    return tl::mmsystem::waveOutOpenSized(nullptr, WAVE_MAPPER, reinterpret_cast<const WAVEFORMAT*>(format.data()),
                                          format.size(), 0, WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC);
  }

  // Prepares and writes a header over `data`.
  MMRESULT submit(HWAVEOUT handle, WAVEHDR& header, const Bytes& data, DWORD flags = WHDR_BEGINLOOP | WHDR_ENDLOOP,
                  DWORD loops = 1) {
    header = WAVEHDR{};
    header.lpData = reinterpret_cast<LPSTR>(const_cast<uint8_t*>(data.data()));
    header.dwBufferLength = static_cast<DWORD>(data.size());
    header.dwFlags = flags;
    header.dwLoops = loops;
    MMRESULT prepared = waveOutPrepareHeader(handle, &header, sizeof header);
    if (prepared) return prepared;
    return waveOutWrite(handle, &header, sizeof header);
  }

  // Collects what the devices posted to the window so far.
  void drain() {
    MSG msg;
    while (tl::user::takePostedMessage(msg)) {
      if (msg.hwnd == window_) posted_.push_back({msg.message, msg.wParam, msg.lParam, tl::runtime::nowMs()});
    }
  }

  // Moves the virtual clock on in steps of at most 10 ms, collecting posts after each step, and
  // brings it to rest as a script's wait does (the capture then holds everything rendered).
  void advance(uint32_t ms) {
    while (ms > 0) {
      uint32_t step = std::min<uint32_t>(ms, 10);
      tl::runtime::advanceVirtualClock(step);
      ms -= step;
      drain();
    }
    tl::runtime::virtualClockAtRest();
  }

  std::vector<Posted> posted(UINT message) {
    drain();
    std::vector<Posted> out;
    for (const Posted& p : posted_)
      if (p.message == message) out.push_back(p);
    return out;
  }

  // Every frame captured so far, interleaved left/right.
  std::vector<int16_t> captured() const {
    std::optional<testdata::WaveCapture> capture = testdata::readWaveCapture(capturePath_);
    return capture ? capture->statedSamples() : std::vector<int16_t>{};
  }

  std::vector<Json> events(const std::string& name) const {
    std::vector<Json> out;
    std::istringstream lines(log_.str());
    for (std::string line; std::getline(lines, line);) {
      Json event = Json::parse(line);
      if (event["event"] == name) out.push_back(event);
    }
    return out;
  }
  std::string logText() const { return log_.str(); }

  HWND window() const { return window_; }
  const fs::path& capturePath() const { return capturePath_; }

 private:
  HWND window_ = 0;
  std::vector<HWAVEOUT> opened_;
  fs::path capturePath_;
  std::ostringstream log_;
  std::vector<Posted> posted_;
};

// A stereo ramp of distinct samples, so any skipped, repeated or moved frame shows.
inline std::vector<int16_t> stereoRamp(size_t frames, int start = 1) {
  std::vector<int16_t> samples(2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    samples[2 * i] = static_cast<int16_t>(start + static_cast<int>(i));
    samples[2 * i + 1] = static_cast<int16_t>(-start - static_cast<int>(i));
  }
  return samples;
}

}  // namespace wavetest
