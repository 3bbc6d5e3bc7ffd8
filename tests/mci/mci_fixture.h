// What the MCI tests share: a task with drive C: on a fresh directory (which is also the Windows
// directory), the event log captured, and the mixer pulled by hand in 10 ms steps.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/audio/audio_output.h"
#include "audio/mixer.h"
#include "audio/audio_mixer.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"
#include "runtime/runtime_config.h"
#include "kernel/dos_path.h"
#include "mmsystem/mci.h"
#include "mmsystem/mci_test_device.h"

namespace tl::test {

namespace fs = std::filesystem;

constexpr size_t kStepFrames = 441;  // 10 ms of the mixer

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
    mmsystem::resetMci();
    mmsystem::clearMciTestDevices();
    host::stopAudio();
    runtime::resetClock(false);
    runtime::closeEventLog();
    kernel::resetDrives();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path path(const std::string& name) const { return dir_ / name; }

  void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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

  DWORD mode(MCIDEVICEID id) {
    MCI_STATUS_PARMS parms{};
    parms.dwItem = MCI_STATUS_MODE;
    EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, DWORD_PTR(&parms)), 0u);
    return parms.dwReturn;
  }

  // The events of one kind logged so far.
  std::vector<runtime::Json> events(const std::string& kind) const {
    std::vector<runtime::Json> found;
    std::istringstream lines(log_.str());
    for (std::string line; std::getline(lines, line);) {
      auto event = runtime::Json::parse(line);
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

// A Standard MIDI File writer for tests.
class SmfWriter {
 public:
  explicit SmfWriter(uint16_t division = 96) : division_(division) {}

  // A track of notes on one channel: {pitch, start tick, length in ticks}, with a program change.
  struct Note {
    int pitch;
    uint32_t start;
    uint32_t length;
  };
  void addNoteTrack(int channel, int program, std::vector<Note> notes, int velocity = 100) {
    struct Event {
      uint32_t tick;
      std::vector<uint8_t> bytes;
    };
    std::vector<Event> events{{0, {uint8_t(0xC0 | channel), uint8_t(program)}}};
    for (const auto& note : notes) {
      events.push_back({note.start, {uint8_t(0x90 | channel), uint8_t(note.pitch), uint8_t(velocity)}});
      events.push_back({note.start + note.length, {uint8_t(0x80 | channel), uint8_t(note.pitch), 0}});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::vector<uint8_t> body;
    uint32_t last = 0;
    for (const auto& event : events) {
      appendVarLength(body, event.tick - last);
      last = event.tick;
      body.insert(body.end(), event.bytes.begin(), event.bytes.end());
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    tracks_.push_back(std::move(body));
  }

  // A track of raw bytes (delta times included), for damaged files.
  void addRawTrack(std::vector<uint8_t> body) { tracks_.push_back(std::move(body)); }

  std::vector<uint8_t> smf(int format = -1) const {
    if (format < 0) format = tracks_.size() == 1 ? 0 : 1;
    std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format)};
    out.push_back(uint8_t(tracks_.size() >> 8));
    out.push_back(uint8_t(tracks_.size()));
    out.push_back(uint8_t(division_ >> 8));
    out.push_back(uint8_t(division_));
    for (const auto& track : tracks_) {
      out.insert(out.end(), {'M', 'T', 'r', 'k'});
      appendBigEndian32(out, uint32_t(track.size()));
      out.insert(out.end(), track.begin(), track.end());
    }
    return out;
  }

  // The same file wrapped as RIFF RMID.
  std::vector<uint8_t> rmid() const {
    std::vector<uint8_t> data = smf();
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    appendLittleEndian32(out, uint32_t(4 + 8 + data.size() + (data.size() & 1)));
    out.insert(out.end(), {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
    appendLittleEndian32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
  }

  static void appendVarLength(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[5];
    int count = 0;
    do {
      bytes[count++] = value & 0x7F;
      value >>= 7;
    } while (value);
    while (count-- > 0) out.push_back(uint8_t(bytes[count] | (count ? 0x80 : 0)));
  }

 private:
  static void appendBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
  }
  static void appendLittleEndian32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift <= 24; shift += 8) out.push_back(uint8_t(value >> shift));
  }

  uint16_t division_;
  std::vector<std::vector<uint8_t>> tracks_;
};

}  // namespace tl::test
