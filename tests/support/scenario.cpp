// Scenario harness: a test folder, one run of the executable on a script, and its results.
#include "support/scenario.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/builders/capture.h"
#include "support/kept_captures.h"
#include "support/builders/midi.h"
#include "support/builders/voice.h"
#include "support/builders/wave.h"

extern char** environ;

namespace tl::test {

namespace {

// Returns the bytes unchanged because the stream is binary; a file that cannot be opened yields an
// empty string.
std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A run that takes this long on wall time has hung; scripts run on the virtual clock.
constexpr auto kSafetyLimit = std::chrono::seconds(120);

// A non-empty TONLARK_EXE wins, then the build-time macro; an empty path makes run() report that
// there is no executable.
fs::path defaultExecutable() {
  if (const char* fromEnv = std::getenv("TONLARK_EXE"); fromEnv && *fromEnv) return fromEnv;
#ifdef TONLARK_EXE
  return TONLARK_EXE;
#else
  return {};
#endif
}

// Same order for the test build that contains the MCI test devices.
fs::path testExecutable() {
  if (const char* fromEnv = std::getenv("TONLARK_TEST_EXE"); fromEnv && *fromEnv) return fromEnv;
#ifdef TONLARK_TEST_EXE
  return TONLARK_TEST_EXE;
#else
  return {};
#endif
}

}  // namespace

// The frame count is computed in 64 bits: 44100 Hz for 100 ms gives 4410 frames. The sign flips
// every frame, and each channel of a frame gets the same value.
std::vector<uint8_t> makeWaveFile(const WaveSpec& spec) {
  const uint32_t frames = static_cast<uint32_t>(uint64_t{spec.sampleRate} * spec.durationMs / 1000);
  testdata::Bytes data;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    const int sign = (frame & 1) ? -1 : 1;
    for (uint16_t channel = 0; channel < spec.channels; ++channel) {
      // 8-bit samples are unsigned around 128 and use the level's high byte: level 1000 gives
      // 1000>>8 = 3, so 131 and 125.
      if (spec.bitsPerSample == 8)
        data.push_back(static_cast<uint8_t>(128 + sign * (spec.level >> 8)));
      else
        testdata::putLE(data, static_cast<uint16_t>(static_cast<int16_t>(sign * spec.level)), 2);
    }
  }
  return testdata::waveFile(testdata::pcmFormat(spec.channels, spec.sampleRate, spec.bitsPerSample), data);
}

// There is at least one sample; 100 ms gives 11025*100/1000 = 1102 samples of 128 plus or minus
// the level.
std::vector<uint8_t> makeVocFile(uint32_t durationMs, int level) {
  const uint32_t count = std::max<uint32_t>(1, 11025 * durationMs / 1000);
  testdata::Bytes samples;
  for (uint32_t i = 0; i < count; ++i) samples.push_back(static_cast<uint8_t>(128 + ((i & 1) ? -level : level)));
  // Time constant 165: 256 - 1,000,000 / 11,025; pack 0: 8-bit, not packed.
  return testdata::VocBuilder().soundData(165, 0, samples).terminator().bytes();
}

// 100 ms gives 100*480/500 = 96 ticks. The minimum of one tick keeps the note-off after the
// note-on for note 60, which starts at tick 0.
std::vector<uint8_t> makeMidiFile(uint32_t durationMs) {
  // 480 ticks per quarter note at 500,000 microseconds per quarter: 0.96 ticks per millisecond.
  const uint32_t ticks = std::max<uint32_t>(1, durationMs * 480 / 500);
  testdata::SmfWriter file(480);
  file.addTrack({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},  // tempo
                 {0, {0xC0, 0x00}},                          // piano
                 {0, {0x90, 60, 100}},
                 {ticks, {0x80, 60, 0}}});
  return file.smf();
}

// Run-length over |left| only: left 0,0,5,-5,5,0 gives {0,2},{5,3},{0,1}. The right channel is
// ignored.
std::vector<Capture::Run> Capture::runs() const {
  std::vector<Run> result;
  for (int16_t sample : left) {
    const int level = std::abs(static_cast<int>(sample));
    if (!result.empty() && result.back().level == level)
      ++result.back().frames;
    else
      result.push_back({level, 1});
  }
  return result;
}

// Silence does not split a level, so runs 5,0,5,7 give [5,7], while 5,7,5 gives [5,7,5].
std::vector<int> Capture::levelsPlayed() const {
  std::vector<int> levels;
  int previous = 0;
  for (const Run& run : runs()) {
    if (run.level != 0 && run.level != previous) levels.push_back(run.level);
    if (run.level != 0) previous = run.level;
  }
  return levels;
}

// Counts every matching frame, not only those in one stretch.
size_t Capture::framesAtLevel(int level) const {
  size_t frames = 0;
  for (int16_t sample : left)
    if (std::abs(static_cast<int>(sample)) == level) ++frames;
  return frames;
}

std::optional<Capture> readCapture(const fs::path& path) {
  const std::optional<testdata::WaveCapture> file = testdata::readWaveCapture(path);
  if (!file) return std::nullopt;
  const std::vector<int16_t> samples = file->statedSamples();
  Capture capture;
  // Samples are taken as interleaved stereo pairs; an odd trailing sample is dropped.
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    capture.left.push_back(samples[i]);
    capture.right.push_back(samples[i + 1]);
  }
  return capture;
}

// Z: is the host's root, so /tmp/x/../a.wav becomes Z:\tmp\a.wav once made absolute and
// normalised.
std::string dosPathOnZ(const fs::path& hostPath) {
  std::string dos = "Z:";
  for (const auto& part : fs::absolute(hostPath).lexically_normal().relative_path()) dos += "\\" + part.string();
  return dos;
}

std::vector<Json> RunResult::all(const std::string& eventName) const {
  std::vector<Json> found;
  for (const Json& event : events)
    if (event.value("event", "") == eventName) found.push_back(event);
  return found;
}

std::optional<Json> RunResult::first(const std::string& eventName) const {
  for (const Json& event : events)
    if (event.value("event", "") == eventName) return event;
  return std::nullopt;
}

std::optional<Json> RunResult::last(const std::string& eventName) const {
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if (it->value("event", "") == eventName) return *it;
  return std::nullopt;
}

size_t RunResult::count(const std::string& eventName) const { return all(eventName).size(); }

int RunResult::markIndex(const std::string& text) const {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].value("event", "") == "mark" && events[i].value("text", "") == text) return static_cast<int>(i);
  return -1;
}

// Both marks are excluded. A missing `from` gives an empty result, and so does a non-empty `to`
// that is not found, because its index of -1 stops the loop before it starts.
std::vector<Json> RunResult::between(const std::string& from, const std::string& to,
                                     const std::string& eventName) const {
  std::vector<Json> found;
  const int start = markIndex(from);
  if (start < 0) return found;
  const int stop = to.empty() ? static_cast<int>(events.size()) : markIndex(to);
  for (int i = start + 1; i < stop && i < static_cast<int>(events.size()); ++i)
    if (events[i].value("event", "") == eventName) found.push_back(events[i]);
  return found;
}

// The first dump after the mark, even if it lies past later marks.
std::optional<Json> RunResult::dumpAfter(const std::string& markText) const {
  const int start = markIndex(markText);
  if (start < 0) return std::nullopt;
  for (size_t i = start + 1; i < events.size(); ++i)
    if (events[i].value("event", "") == "dump") return events[i];
  return std::nullopt;
}

std::string RunResult::describe() const {
  std::ostringstream text;
  text << "exit code " << exitCode;
  if (signal) text << ", signal " << signal;
  if (timedOut) text << ", killed after the safety limit";
  text << "\n--- event log ---\n";
  for (const Json& event : events) text << event.dump() << "\n";
  for (const std::string& line : unparsedLines) text << "(not JSON) " << line << "\n";
  // Only the first 4000 characters of stderr are kept, so the failure message stays readable.
  if (!standardError.empty()) text << "--- stderr ---\n" << standardError.substr(0, 4000) << "\n";
  return text.str();
}

// Controls without an id read as -2. The pointer refers into `dump` and lives as long as it does.
const Json* control(const Json& dump, int id) {
  if (!dump.contains("controls")) return nullptr;
  for (const Json& item : dump["controls"])
    if (item.value("id", -2) == id) return &item;
  return nullptr;
}

namespace {
// The exception carries the whole dump, so a failing test shows what was there.
const Json& requireControl(const Json& dump, int id) {
  const Json* item = control(dump, id);
  if (!item) throw std::runtime_error("dump has no control " + std::to_string(id) + ": " + dump.dump());
  return *item;
}
}  // namespace

// at() throws when the field is missing, and get() throws when its JSON type differs.
bool controlEnabled(const Json& dump, int id) { return requireControl(dump, id).at("enabled").get<bool>(); }
bool controlVisible(const Json& dump, int id) { return requireControl(dump, id).at("visible").get<bool>(); }
int controlChecked(const Json& dump, int id) { return requireControl(dump, id).at("checked").get<int>(); }
std::string controlText(const Json& dump, int id) { return requireControl(dump, id).at("text").get<std::string>(); }
std::vector<std::string> controlItems(const Json& dump, int id) {
  return requireControl(dump, id).at("items").get<std::vector<std::string>>();
}
int controlSelection(const Json& dump, int id) { return requireControl(dump, id).at("sel").get<int>(); }

// This sets both the variable and the executable; a later setExecutable replaces only the
// executable.
void Scenario::useMciTestDevices(const std::string& spec) {
  extraEnv_["TONLARK_MCI_TEST"] = spec;
  exe_ = testExecutable();
}

// Random folder names are tried up to 100 times, because create_directory returns false when the
// name already exists; if all 100 fail, it throws.
Scenario::Scenario() : exe_(defaultExecutable()) {
  static std::mt19937_64 generator{std::random_device{}()};
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("tonlark-scenario-" + std::to_string(generator() % 100000000000ULL));
    if (fs::create_directory(candidate)) {
      root_ = candidate;
      break;
    }
  }
  if (root_.empty()) throw std::runtime_error("cannot make a scenario folder");
  fs::create_directories(windowsDir());
  fs::create_directories(root_ / "c");
  drives_['C'] = root_ / "c";
  // Z: is the host's root, as by default, so the executable has a DOS path (for the help file).
  drives_['Z'] = "/";
  startDir_ = root_ / "c";
}

// Every call uses an error_code, so the destructor never throws. Adding owner_all lets remove_all
// enter and delete contents that were made read-only.
Scenario::~Scenario() {
  std::error_code ignored;
  // Read-only files and folders the tests made must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

// Letters are compared in upper case, so 'c' and 'C' name the same drive; an unmapped letter gives
// an empty path.
fs::path Scenario::drive(char letter) const {
  auto it = drives_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  return it == drives_.end() ? fs::path{} : it->second;
}

void Scenario::mapDrive(char letter, const fs::path& hostDir) {
  drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = hostDir;
}

// Parent folders are created, and an existing file is overwritten.
fs::path Scenario::writeFile(const fs::path& relative, const std::string& bytes) {
  const fs::path path = drive('C') / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

fs::path Scenario::writeFile(const fs::path& relative, const std::vector<uint8_t>& bytes) {
  return writeFile(relative, std::string(bytes.begin(), bytes.end()));
}

fs::path Scenario::writeWave(const fs::path& relative, const WaveSpec& spec) {
  return writeFile(relative, makeWaveFile(spec));
}

fs::path Scenario::writeVoc(const fs::path& relative, uint32_t durationMs, int level) {
  return writeFile(relative, makeVocFile(durationMs, level));
}

fs::path Scenario::writeMidi(const fs::path& relative, uint32_t durationMs) {
  return writeFile(relative, makeMidiFile(durationMs));
}

fs::path Scenario::makeDir(const fs::path& relative) {
  const fs::path path = drive('C') / relative;
  fs::create_directories(path);
  return path;
}

void Scenario::writeIni(const std::string& text) {
  std::ofstream(windowsDir() / "tonlark.ini", std::ios::binary | std::ios::trunc) << text;
}

std::string Scenario::readIni() const { return readWhole(windowsDir() / "tonlark.ini"); }

bool Scenario::iniExists() const { return fs::exists(windowsDir() / "tonlark.ini"); }

// A trailing '\r' is stripped for CRLF files, and section names are compared case-insensitively.
// Keys before any section and lines without '=' are skipped; nothing is trimmed, so "a = b" gives
// "a " and " b".
std::vector<std::pair<std::string, std::string>> Scenario::iniKeys() const {
  std::vector<std::pair<std::string, std::string>> keys;
  std::istringstream lines(readIni());
  std::string line;
  bool inSection = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      std::string name = line.substr(1, line.find(']') - 1);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      inSection = name == "tonlark";
      continue;
    }
    const size_t equals = line.find('=');
    if (inSection && equals != std::string::npos) keys.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  return keys;
}

RunResult Scenario::run(const std::string& script) {
  RunResult result;
  // Without an executable, the result keeps exitCode -1 and only the message.
  if (exe_.empty() || !fs::exists(exe_)) {
    result.standardError = "no tonlark executable at '" + exe_.string() + "'";
    return result;
  }
  const fs::path scriptPath = root_ / "script.txt";
  const fs::path logPath = eventLogPath();
  const fs::path outPath = root_ / "stdout.txt";
  const fs::path errPath = root_ / "stderr.txt";
  std::ofstream(scriptPath, std::ios::trunc) << script << "\n";
  // The old log and capture are removed so that a run that writes none is not read as if it had.
  fs::remove(logPath);
  fs::remove(capturePath());

  // std::map orders the table by letter, for example "C=/tmp/.../c;Z=/".
  std::string driveTable;
  for (const auto& [letter, dir] : drives_) {
    if (!driveTable.empty()) driveTable += ";";
    driveTable += std::string(1, letter) + "=" + dir.string();
  }
  // A controlled environment: only what the run needs, so the host's own SOUND= or TONLARK_*
  // variables never leak into a test.
  std::map<std::string, std::string> env = {
      {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
      {"HOME", root_.string()},
      {"TONLARK_SCRIPT", scriptPath.string()},
      {"TONLARK_LOG", logPath.string()},
      {"TONLARK_WINDIR", windowsDir().string()},
      {"TONLARK_DRIVES", driveTable},
      {"TONLARK_AUDIO", captureAudio_ ? "wav:" + capturePath().string() : "null"},
      {"TONLARK_DISPLAY", "headless"},
  };
  // Sanitizer options are passed through, so sanitizer builds keep their settings in the child.
  for (const char* passOn : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(passOn)) env[passOn] = value;
  if (!faults_.empty()) env["TONLARK_FAULTS"] = faults_;
  // Applied last, so a test's variables replace even the harness's own, such as TONLARK_AUDIO.
  for (const auto& [name, value] : extraEnv_) env[name] = value;
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp points into envStrings, which must outlive posix_spawn.
  for (std::string& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Stdin reads nothing; stdout and stderr go to files that are read after the exit.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A glibc extension: the child alone starts in startDir_.
  posix_spawn_file_actions_addchdir_np(&actions, startDir_.c_str());
  std::string exeString = exe_.string();
  std::vector<char*> argv{exeString.data()};
  for (std::string& argument : arguments_) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawnError = posix_spawn(&pid, exeString.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawnError != 0) {
    result.standardError = std::string("cannot start tonlark: ") + std::strerror(spawnError);
    return result;
  }

  // Runs before the first wait, but the child may already have exited.
  if (whileRunning_) whileRunning_(pid);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + kSafetyLimit;
  // Polling every 5 ms with WNOHANG lets the wall-clock limit be checked. After the SIGKILL, the
  // blocking waitpid reaps the child.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A run ended by a signal keeps exitCode -1 and records the signal instead.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);

  result.standardOutput = readWhole(outPath);
  result.standardError = readWhole(errPath);
  std::istringstream lines(readWhole(logPath));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    // Parsing does not throw. Invalid lines and JSON that is not an object, such as a bare number,
    // go to unparsedLines.
    Json event = Json::parse(line, nullptr, false);
    if (event.is_discarded() || !event.is_object())
      result.unparsedLines.push_back(line);
    else
      result.events.push_back(std::move(event));
  }
  // A copy is kept only when TONLARK_TEST_KEEP_CAPTURES names a folder and the capture exists.
  if (captureAudio_) testdata::keepCapture(capturePath());
  return result;
}

}  // namespace tl::test
