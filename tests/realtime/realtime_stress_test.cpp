// The real audio path under load: SDL's dummy driver pulls the mixer on its own thread in real
// time while the program's thread plays WAVE, Voice, MIDI and Ogg files through the program's own
// readers and MCI, pauses, resumes, stops and closes them, and another thread floods its message
// queue. Every block comes back once, every notified play is notified once, the flood arrives
// whole and in order, and nothing (devices, memory, threads) is left when the output stops.
#include <gtest/gtest.h>
#include <unistd.h>

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/completions.h"
#include "host/audio/audio_output.h"
#include "host/midi/synth.h"
#include "kernel/dos_path.h"
#include "mmsystem/mci.h"
#include "player/player.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"
#include "runtime/runtime_config.h"
#include "runtime/task_resources.h"
#include "sound/sound.h"
#include "support/builders/midi.h"
#include "support/builders/wave.h"
#include "support/task.h"
#include "user/dialog_manager.h"
#include "video/clip_files.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr UINT kFlood = WM_USER + 1;

int gBlocksDone = 0;
std::map<UINT, std::vector<WPARAM>> gNotifications;  // by device, in order
LPARAM gFloodNext = 0;
int gFloodOutOfOrder = 0;
std::atomic<int> gReaderWakes = 0;

LRESULT ReceiverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case MM_WOM_DONE:
      ReleaseWaveBlock(HWAVEOUT(wParam), LPWAVEHDR(lParam));
      ++gBlocksDone;
      return 0;
    case MM_MCINOTIFY:
      gNotifications[UINT(lParam)].push_back(wParam);
      return 0;
    case kFlood:
      if (lParam != gFloodNext) ++gFloodOutOfOrder;
      gFloodNext = lParam + 1;
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

int threadCount() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

int countOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class RealTimeStress : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL's dummy driver pulls like a sound card, in real time, on a machine without one. OpenMP
    // (FluidSynth loads soundfonts with it) works on the calling thread and keeps no pool alive.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("OMP_NUM_THREADS", "1", 1);
    dir_ = fs::temp_directory_path() / ("tonlark-realtime-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "win.ini") << "[mci]\nsoundfont=/usr/share/sounds/sf2/TimGM6mb.sf2\n";
    ASSERT_TRUE(fs::exists("/usr/share/sounds/sf2/TimGM6mb.sf2"));
    makeFiles();
    std::thread([] {}).join();  // a sanitizer starts its helper thread with the first thread
    baselineThreads_ = threadCount();

    runtime::RuntimeConfig config;
    config.display = runtime::DisplayKind::Headless;
    config.audio = runtime::AudioKind::Sdl;
    config.windowsDir = dir_.string();
    runtime::setRuntimeConfig(config);
    kernel::setDriveTable({{'C', dir_.string()}});
    runtime::resetClock(false);
    runtime::openEventLog(log_);
    ASSERT_TRUE(host::startAudio(config)) << "SDL's dummy audio driver did not open";
    audio::setCompletionWaker([] { ++gReaderWakes; });

    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = ReceiverProc;
    windowClass.lpszClassName = "RealTimeReceiver";
    RegisterClass(&windowClass);
    hwnd_ = CreateWindow("RealTimeReceiver", "", 0, 0, 0, 100, 100, 0, 0, 0, nullptr);
    hwndPlayer = hwnd_;
    dwWaveLoops = 1;
    gBlocksDone = 0;
    gNotifications.clear();
    gFloodNext = 0;
    gFloodOutOfOrder = 0;
    gReaderWakes = 0;
  }

  void TearDown() override {
    audio::setCompletionWaker(nullptr);
    host::stopAudio();
    host::midi::dropIdleSynths();
    testing::startFreshTask();
    runtime::closeEventLog();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void makeFiles() {
    std::vector<int16_t> samples;
    for (int i = 0; i < 44100 / 5; ++i) samples.insert(samples.end(), {int16_t(i * 37), int16_t(-i * 53)});
    testdata::writeFile(dir_ / "tone.wav", testdata::waveFile(testdata::pcmFormat(2, 44100, 16), testdata::pcm16(samples)));
    testdata::SmfWriter midi;  // 96 ticks a quarter at 120 bpm: 48 ticks are a quarter of a second
    midi.addNoteTrack(0, 0, {{60, 0, 24}, {64, 24, 24}});
    midi.addNoteTrack(1, 40, {{67, 0, 48}});
    testdata::writeFile(dir_ / "tune.mid", midi.smf());
    for (const char* command : {"sox -n -r 11025 -c 1 -b 8 -e unsigned-integer '%s/voice.voc' synth 0.2 sine 440",
                                "sox -n -r 22050 -c 2 '%s/song.ogg' synth 0.25 sine 330"}) {
      char line[512];
      std::snprintf(line, sizeof line, command, dir_.c_str());
      ASSERT_EQ(std::system(line), 0) << line;
    }
  }

  // What the modal loop does with one turn: deliver the audio side's completions, then dispatch.
  static void pump() {
    audio::deliverCompletions();
    MSG msg;
    while (user::takePostedMessage(msg)) user::dispatchMessage(msg);
  }
  static void pumpFor(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    do {
      pump();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    } while (Clock::now() < end);
  }
  static bool pumpUntil(const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (Clock::now() > end) return false;
      pumpFor(1);
    }
    return true;
  }

  MCIDEVICEID openMci(const char* element) {
    MCI_OPEN_PARMS parms{};
    parms.lpstrElementName = element;
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, DWORD_PTR(&parms)), 0u) << element;
    gNotifications[parms.wDeviceID].clear();
    return parms.wDeviceID;
  }
  void mci(MCIDEVICEID id, UINT command, DWORD flags) {
    MCI_GENERIC_PARMS parms{};
    parms.dwCallback = DWORD_PTR(hwnd_);
    EXPECT_EQ(mciSendCommand(id, command, flags, DWORD_PTR(&parms)), 0u) << command;
  }
  static size_t notified(MCIDEVICEID id) { return gNotifications[id].size(); }

  fs::path dir_;
  std::ostringstream log_;
  HWND hwnd_ = 0;
  int baselineThreads_ = 0;
};

TEST_F(RealTimeStress, EverythingComesBackOnceWhileAnotherThreadFloodsTheQueue) {
  std::atomic<bool> flooding = true;
  std::atomic<LPARAM> floodPosted = 0;
  std::thread flooder([&] {
    while (flooding) {
      ASSERT_TRUE(PostMessage(hwnd_, kFlood, 0, floodPosted));
      ++floodPosted;
      if (floodPosted % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  constexpr int kCycles = 9;
  int notifiedPlays = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    const int jitterMs = (cycle * 7) % 16;
    char wave[] = "C:\\TONE.WAV", voice[] = "C:\\VOICE.VOC";
    ASSERT_EQ(cycle % 2 ? PlayVocFile(hwnd_, voice) : PlayWaveFile(wave, hwnd_), 0);
    const MCIDEVICEID id = openMci(cycle % 2 ? "C:\\SONG.OGG" : "C:\\TUNE.MID");
    mci(id, MCI_PLAY, MCI_NOTIFY);
    pumpFor(jitterMs);
    WavePause();
    mci(id, MCI_PAUSE, 0);
    pumpFor(5);
    WaveRestart();
    mci(id, MCI_PLAY, MCI_NOTIFY);
    notifiedPlays += 2;
    pumpFor(jitterMs);
    switch (cycle % 3) {
      case 0:  // everything stopped while it plays
        WaveReset();
        mci(id, MCI_STOP, 0);
        break;
      case 1:  // both play to their ends
        break;
      case 2:  // the MCI device stopped, the block played out
        mci(id, MCI_STOP, 0);
        break;
    }
    ASSERT_TRUE(pumpUntil([&] { return runtime::currentTaskResources().waveDevices == 0 && notified(id) >= 2; }))
        << notified(id) << " notifications";
    pumpFor(10);  // nothing more may follow
    // A slow machine may let a play end before the command meant to interrupt it.
    const std::vector<WPARAM>& flags = gNotifications[id];
    ASSERT_EQ(flags.size(), 2u);
    for (WPARAM flag : flags) {
      EXPECT_TRUE(flag == MCI_NOTIFY_ABORTED || flag == MCI_NOTIFY_SUCCESSFUL) << flag;
    }
    if (cycle % 3 == 1) {
      EXPECT_EQ(flags[1], WPARAM(MCI_NOTIFY_SUCCESSFUL));
    }
    mci(id, MCI_CLOSE, 0);

    // A play closed while it sounds is notified to nobody.
    const MCIDEVICEID closed = openMci(cycle % 2 ? "C:\\TUNE.MID" : "C:\\SONG.OGG");
    mci(closed, MCI_PLAY, 0);
    pumpFor(jitterMs);
    mci(closed, MCI_CLOSE, 0);
    pumpFor(2);
    EXPECT_EQ(notified(closed), 0u);
  }

  flooding = false;
  flooder.join();
  pumpFor(20);
  EXPECT_EQ(gFloodNext, floodPosted.load());
  EXPECT_EQ(gFloodOutOfOrder, 0);
  EXPECT_EQ(gBlocksDone, countOf(log_.str(), "\"event\":\"wave-write\""));
  EXPECT_EQ(countOf(log_.str(), "\"event\":\"mci-notify\""), notifiedPlays);
  EXPECT_GT(gReaderWakes.load(), 0) << "no completion woke the program's loop";

  const runtime::TaskResources held = runtime::currentTaskResources();
  EXPECT_EQ(held.waveDevices, 0);
  EXPECT_EQ(held.mciDevices, 0);
  EXPECT_EQ(held.globalBlocks, 0);
  EXPECT_EQ(held.localBlocks, 0);
  EXPECT_EQ(held.files, 0);
  host::stopAudio();
  EXPECT_EQ(threadCount(), baselineThreads_) << "a worker or driver thread outlived the output";
}

// In real time a seek hands the move to the decode worker: the program's call returns at once,
// the position is the new one, and a long file sought near its end ends there with its one
// SUCCESSFUL notification (well before the 5 s that pumpUntil waits; unsought it would take 20 s).
// A seek of the waveform device moves its block as well.
TEST_F(RealTimeStress, ASeekWhilePlayingMovesThePlayAndKeepsItsNotification) {
  const std::string sox = "sox -n -r 22050 -c 2 '" + (dir_ / "long.ogg").string() + "' synth 20 sine 330";
  ASSERT_EQ(std::system(sox.c_str()), 0);
  const MCIDEVICEID id = openMci("C:\\LONG.OGG");
  mci(id, MCI_PLAY, MCI_NOTIFY);
  pumpFor(100);
  EXPECT_TRUE(mmsystem::openDeviceTiming().canSeek);
  ASSERT_TRUE(mmsystem::seekOpenDevice(19'600'000));
  EXPECT_GE(mmsystem::openDeviceTiming().positionUs.value_or(0), 19'600'000);
  ASSERT_TRUE(pumpUntil([&] { return notified(id) > 0; }));
  EXPECT_EQ(gNotifications[id], std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL});
  EXPECT_FALSE(mmsystem::seekOpenDevice(0)) << "an ended play stays ended";
  mci(id, MCI_CLOSE, 0);

  std::vector<int16_t> samples(2 * 44100 * 20, 100);
  testdata::writeFile(dir_ / "long.wav", testdata::waveFile(testdata::pcmFormat(2, 44100, 16), testdata::pcm16(samples)));
  char wave[] = "C:\\LONG.WAV";
  ASSERT_EQ(PlayWaveFile(wave, hwnd_), 0);
  pumpFor(100);
  ASSERT_TRUE(mmsystem::seekOpenDevice(19'600'000));
  EXPECT_GE(mmsystem::openDeviceTiming().positionUs.value_or(0), 19'600'000);
  ASSERT_TRUE(pumpUntil([] { return gBlocksDone > 0; }));
  EXPECT_EQ(gBlocksDone, 1);
}

// A MIDI file plays on its worker from the open on: a seek there moves FluidSynth's player through
// the file's tempo map. Paused near the end, the worker plays the music out into its ring; a seek
// back takes it into play again, and a seek past the end ends the play there, SUCCESSFUL, long
// before the 20 s of the music.
TEST_F(RealTimeStress, AMidiSeekMovesTheMusicOnItsWorkerAndPastTheEndEndsIt) {
  testdata::SmfWriter song(96);  // 2 s at 120 beats a minute, 18 s at 60: 20 s, its last event at tick 2112
  song.addTrack({{0, testdata::setTempo(500000)}, {384, testdata::setTempo(1000000)}});
  song.addNoteTrack(0, 19, {{60, 0, 192}, {67, 2016, 96}});
  testdata::writeFile(dir_ / "long.mid", song.smf());
  const MCIDEVICEID id = openMci("C:\\LONG.MID");
  mci(id, MCI_PLAY, MCI_NOTIFY);
  pumpFor(100);
  EXPECT_TRUE(mmsystem::openDeviceTiming().canSeek);
  EXPECT_EQ(mmsystem::openDeviceTiming().lengthUs, 20'000'000);
  mci(id, MCI_PAUSE, 0);
  ASSERT_TRUE(mmsystem::seekOpenDevice(19'900'000));
  pumpFor(200);
  ASSERT_TRUE(mmsystem::seekOpenDevice(10'000'000));
  mci(id, MCI_PLAY, MCI_NOTIFY);
  pumpFor(300);
  EXPECT_GE(mmsystem::openDeviceTiming().positionUs.value_or(0), 10'000'000);
  EXPECT_EQ(gNotifications[id], std::vector<WPARAM>{MCI_NOTIFY_ABORTED}) << "the music plays on from 10 s";
  ASSERT_TRUE(mmsystem::seekOpenDevice(99'000'000));
  EXPECT_EQ(mmsystem::openDeviceTiming().positionUs, 20'000'000);
  ASSERT_TRUE(pumpUntil([&] { return notified(id) > 1; }));
  EXPECT_EQ(gNotifications[id], (std::vector<WPARAM>{MCI_NOTIFY_ABORTED, MCI_NOTIFY_SUCCESSFUL}));
  mci(id, MCI_CLOSE, 0);
}

// A clip in real time: the seek hands the sound's move to the decode worker and the pictures' to
// the video worker without waiting for either; the pictures shown after it are those from the
// place (blue, from 19 s) and the clip ends there with its one SUCCESSFUL notification. The
// display window's timer is delivered as the message loop does.
TEST_F(RealTimeStress, ASeekInAClipMovesItsPicturesWithItsSound) {
  ASSERT_TRUE(makeChangingClip(dir_ / "long.mp4", 20.0, 19.0, true,
                               "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac"));
  const MCIDEVICEID id = openMci("C:\\LONG.MP4");
  MCI_STATUS_PARMS status{};
  status.dwItem = MCI_ANIM_STATUS_HWND;
  ASSERT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, DWORD_PTR(&status)), 0u);
  const auto window = HWND(status.dwReturn);
  ASSERT_TRUE(IsWindow(window));
  const auto pumpClip = [window] {
    pump();
    if (IsWindow(window)) SendMessage(window, WM_TIMER, 1, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  mci(id, MCI_PLAY, MCI_NOTIFY);
  for (auto end = Clock::now() + std::chrono::milliseconds(300); Clock::now() < end;) pumpClip();
  EXPECT_TRUE(mmsystem::openDeviceTiming().canSeek);
  const size_t logBefore = log_.str().size();
  ASSERT_TRUE(mmsystem::seekOpenDevice(19'500'000));
  EXPECT_GE(mmsystem::openDeviceTiming().positionUs.value_or(0), 19'500'000);
  for (auto end = Clock::now() + std::chrono::seconds(5); notified(id) == 0 && Clock::now() < end;) pumpClip();
  EXPECT_EQ(gNotifications[id], std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL});
  std::vector<int64_t> shown;
  std::istringstream after(log_.str().substr(logBefore));
  for (std::string line; std::getline(after, line);) {
    const size_t at = line.find("\"event\":\"video-frame\"");
    const size_t pts = line.find("\"pts_ms\":");
    if (at != std::string::npos && pts != std::string::npos) shown.push_back(std::stoll(line.substr(pts + 9)));
  }
  ASSERT_FALSE(shown.empty()) << "no picture shown after the seek";
  EXPECT_GE(*std::min_element(shown.begin(), shown.end()), 19'500 - 40) << "a picture from before the place";
  mci(id, MCI_CLOSE, 0);
}

}  // namespace
}  // namespace tl::test
