// The MIDI file reader on arbitrary bytes, then a fifth of a second of each file it accepts
// played through the sequencer on a real soundfont. The reader's checks are what stands between
// a damaged file and FluidSynth, so whatever it accepts must render finite samples, and an RMID
// wrapping of a plain file must read exactly as the file itself.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runtime/host_module.h"
#include "audio/audio_mixer.h"
#include "host/midi/midi_file.h"
#include "host/midi/sequencer.h"
#include "host/midi/synth.h"

namespace {

using tl::host::midi::MidiFileError;
using tl::host::midi::MidiImage;

// The play loop adds whole chunks to its count, so it renders ceil(kRenderFrames / 1024) chunks
// and can go up to one chunk past this count, or stop sooner when the sequencer reaches its end.
constexpr size_t kRenderFrames = tl::audio::kMixRateHz / 5;
constexpr size_t kChunkFrames = 1024;

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "fuzz_midi: %s\n", why);
  std::abort();
}

// Wraps a plain file in a RIFF "RMID" form holding one "data" chunk, with a zero pad byte after
// odd sizes. For a 13-byte file, the RIFF size is 4 + 8 + 13 + 1 = 26, the data size is 13, and
// the result is 34 bytes.
std::vector<uint8_t> rmidAround(const std::vector<uint8_t>& smf) {
  auto putLE32 = [](std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
  };
  std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
  putLE32(out, uint32_t(4 + 8 + smf.size() + smf.size() % 2));
  out.insert(out.end(), {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
  putLE32(out, uint32_t(smf.size()));
  out.insert(out.end(), smf.begin(), smf.end());
  if (smf.size() % 2) out.push_back(0);
  return out;
}

// Two readings match when both are errors that compare equal, or both are images with the same
// file bytes and header fields, so the wrapper must give back exactly the inner file.
bool sameReading(const std::variant<MidiImage, MidiFileError>& a, const std::variant<MidiImage, MidiFileError>& b) {
  if (a.index() != b.index()) return false;
  if (const auto* error = std::get_if<MidiFileError>(&a)) return *error == std::get<MidiFileError>(b);
  const MidiImage& x = std::get<MidiImage>(a);
  const MidiImage& y = std::get<MidiImage>(b);
  return x.smf == y.smf && x.format == y.format && x.tracks == y.tracks && x.division == y.division &&
         x.totalTicks == y.totalTicks;
}

// Looked up once per process and cached; with no soundfont found, play returns at once and only
// the reader's checks run.
const std::optional<std::string>& soundfont() {
  static const std::optional<std::string> path = tl::host::midi::findSoundfont("");
  return path;
}

void play(MidiImage image) {
  if (!soundfont()) return;
  // The static's initialiser runs once, on the first play that has a soundfont, so the module
  // directory is set before the first synthModule call.
  static const bool moduleFound = [] {
    tl::runtime::setHostModuleDirectory(TONLARK_MODULE_DIR);
    return true;
  }();
  (void)moduleFound;
  tl::host::midi::SynthModule* synths = tl::host::midi::synthModule();
  if (!synths) fail("the synthesizer module cannot be loaded");
  auto sequencer = synths->newSequencer(std::move(image), *soundfont());
  if (!sequencer || !sequencer->hasSynth()) return;  // FluidSynth may refuse it
  if (!sequencer->start()) fail("a sequencer with a synthesizer would not start");
  std::vector<float> mix(kChunkFrames * tl::audio::kMixChannels);
  // The buffer is zeroed before each read, and every sample in it is checked, including any the
  // sequencer did not write.
  for (size_t done = 0; done < kRenderFrames && !sequencer->atEnd(); done += kChunkFrames) {
    std::fill(mix.begin(), mix.end(), 0.0f);
    sequencer->read(mix.data(), kChunkFrames);
    for (float sample : mix)
      if (!std::isfinite(sample)) fail("the synthesizer rendered a sample that is not finite");
  }
  sequencer->halt();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  auto reading = tl::host::midi::parseMidiImage(bytes);

  // Input that already starts as RIFF is not wrapped again, since the check compares a plain file
  // with its wrapping.
  const bool riff = size >= 4 && bytes[0] == 'R' && bytes[1] == 'I' && bytes[2] == 'F' && bytes[3] == 'F';
  // The wrapper adds about 20 bytes, so only files that stay within the reader's size limit once
  // wrapped are compared; otherwise the limit alone could make the two readings differ.
  if (!riff && size + 20 <= tl::host::midi::kMaxMidiFileBytes &&
      !sameReading(reading, tl::host::midi::parseMidiImage(rmidAround(bytes))))
    fail("an RMID wrapping reads differently from the file inside it");

  auto* image = std::get_if<MidiImage>(&reading);
  if (!image) return 0;
  // An accepted header has at least 14 bytes, format 0 or 1, at least one track, a division from 1
  // to 0x7FFF (top bit clear), and exactly one track for format 0.
  if (image->smf.size() < 14 || image->format > 1 || image->tracks < 1 || image->division == 0 ||
      image->division > 0x7FFF || (image->format == 0 && image->tracks != 1))
    fail("an accepted file has a header that should have been refused");
  play(std::move(*image));
  return 0;
}
