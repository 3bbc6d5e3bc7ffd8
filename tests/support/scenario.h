// Scenario harness: runs the tonlark executable on a script in a throw-away test folder (its own
// Windows directory and drive table), and reads back the event log, the exit code and the audio
// capture. Used by every test folder that drives the program from outside.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/script.h"

namespace tl::test {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A PCM WAVE file whose samples alternate between +level and -level, so a capture tells which
// file played (each file a distinct level) and for how long.
struct WaveSpec {
  int16_t level = 1000;
  uint32_t durationMs = 100;
  uint32_t sampleRate = 44100;
  uint16_t channels = 1;
  uint16_t bitsPerSample = 16;
};
std::vector<uint8_t> makeWaveFile(const WaveSpec& spec);

// A Creative Voice file: one 8-bit mono block at 11,025 Hz (time constant 165) of
// `durationMs`, its samples alternating around the midpoint by `level` (1 to 127).
std::vector<uint8_t> makeVocFile(uint32_t durationMs, int level = 64);

// A Standard MIDI File (format 0) that sounds one note for about `durationMs`.
std::vector<uint8_t> makeMidiFile(uint32_t durationMs);

// One audio capture (TONLARK_AUDIO=wav:PATH): 16-bit stereo frames at 44100 Hz.
struct Capture {
  std::vector<int16_t> left;
  std::vector<int16_t> right;
  // Consecutive stretches of frames with the same |left| value, silence (0) included.
  struct Run {
    int level = 0;
    size_t frames = 0;
  };
  std::vector<Run> runs() const;
  // The levels of the non-silent runs in order, neighbours merged: which files played, in order.
  std::vector<int> levelsPlayed() const;
  size_t framesAtLevel(int level) const;
};
std::optional<Capture> readCapture(const fs::path& path);

// The DOS path that the drive table gives a host path under Z: (the host's root).
std::string dosPathOnZ(const fs::path& hostPath);

// What one run left behind.
struct RunResult {
  int exitCode = -1;         // the process's exit status; -1 when it did not end normally
  int signal = 0;            // the signal that ended it, if one did
  bool timedOut = false;     // killed by the harness's safety limit
  std::vector<Json> events;  // the event log, line by line
  std::vector<std::string> unparsedLines;
  std::string standardOutput;
  std::string standardError;

  std::vector<Json> all(const std::string& eventName) const;
  std::optional<Json> first(const std::string& eventName) const;
  std::optional<Json> last(const std::string& eventName) const;
  size_t count(const std::string& eventName) const;
  // Index of the mark event with this text in `events`, or -1.
  int markIndex(const std::string& text) const;
  // Events of that name between the two marks (an empty `to` runs to the end).
  std::vector<Json> between(const std::string& from, const std::string& to, const std::string& eventName) const;
  // The first dump after the mark with this text.
  std::optional<Json> dumpAfter(const std::string& markText) const;
  std::vector<Json> msgboxes() const { return all("msgbox"); }
  std::vector<Json> beeps() const { return all("beep"); }
  std::optional<Json> exitEvent() const { return first("exit"); }
  // A readable summary for failure messages.
  std::string describe() const;
};

// A control of a dump by its ID, or null.
const Json* control(const Json& dump, int id);
// Common reads of a dump's control fields; the tests fail clearly when a field is missing.
bool controlEnabled(const Json& dump, int id);
bool controlVisible(const Json& dump, int id);
int controlChecked(const Json& dump, int id);
std::string controlText(const Json& dump, int id);
std::vector<std::string> controlItems(const Json& dump, int id);
int controlSelection(const Json& dump, int id);

class Scenario {
 public:
  // Makes a fresh folder under the system's temporary directory with windows/ and c/ in it;
  // drive C: maps to c/, Z: to the host's root, and the run starts in C:\.
  Scenario();
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  const fs::path& root() const { return root_; }
  fs::path windowsDir() const { return root_ / "windows"; }
  // The host folder of a drive letter (C: unless mapped elsewhere).
  fs::path drive(char letter = 'C') const;
  void mapDrive(char letter, const fs::path& hostDir);
  // The host directory the run starts in (its current directory, so the task's current drive).
  void setStartDir(const fs::path& hostDir) { startDir_ = hostDir; }

  // Files: relative paths are under drive C:'s folder.
  fs::path writeFile(const fs::path& relative, const std::string& bytes);
  fs::path writeFile(const fs::path& relative, const std::vector<uint8_t>& bytes);
  fs::path writeWave(const fs::path& relative, const WaveSpec& spec = {});
  fs::path writeVoc(const fs::path& relative, uint32_t durationMs = 100, int level = 64);
  fs::path writeMidi(const fs::path& relative, uint32_t durationMs = 100);
  fs::path makeDir(const fs::path& relative);

  // The settings file tonlark.ini of the Windows directory.
  void writeIni(const std::string& text);
  std::string readIni() const;
  bool iniExists() const;
  // Keys of section [Tonlark] as written, in file order.
  std::vector<std::pair<std::string, std::string>> iniKeys() const;

  // Environment of the run beyond the harness's own variables (such as SOUND=...).
  void setEnv(const std::string& name, const std::string& value) { extraEnv_[name] = value; }
  // TONLARK_AUDIO: "null" (default) or a capture written to capturePath().
  void captureAudio(bool on) { captureAudio_ = on; }
  fs::path capturePath() const { return root_ / "capture.wav"; }
  std::optional<Capture> capture() const { return readCapture(capturePath()); }
  void setFaults(const std::string& spec) { faults_ = spec; }
  // MCI test devices by extension (TONLARK_MCI_TEST, such as "xyz:window"): the run uses the
  // test build of the player (tonlark_test, or $TONLARK_TEST_EXE), the one that has them.
  void useMciTestDevices(const std::string& spec);
  // The executable to run (default: the build's tonlark, or $TONLARK_EXE).
  void setExecutable(const fs::path& exe) { exe_ = exe; }
  const fs::path& executable() const { return exe_; }

  // Arguments after the program's name on its command line (none by default).
  void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }

  // Called with the program's process id once it has started, before the run waits for it: a
  // test can watch or signal the running program.
  void whileRunning(std::function<void(pid_t)> watch) { whileRunning_ = std::move(watch); }
  // The event log of the latest run, as far as the program has written it.
  fs::path eventLogPath() const { return root_ / "events.jsonl"; }

  // Runs the program on this script and waits for it (a safety limit kills a hung run).
  RunResult run(const std::string& script);

 private:
  fs::path root_;
  fs::path exe_;
  fs::path startDir_;
  std::map<char, fs::path> drives_;
  std::map<std::string, std::string> extraEnv_;
  bool captureAudio_ = false;
  std::string faults_;
  std::vector<std::string> arguments_;
  std::function<void(pid_t)> whileRunning_;
};

}  // namespace tl::test
