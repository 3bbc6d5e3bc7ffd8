// Writes the seed corpora of the MIDI, resource and mapper fuzz targets from the test-data
// builders: make_fuzz_seeds <fuzz folder> <res folder>. The files it writes are committed.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/builders/image.h"
#include "support/builders/midi.h"
#include "support/builders/wave.h"

namespace {

namespace fs = std::filesystem;
using testdata::Bytes;

class SeedFolder {
 public:
  SeedFolder(const fs::path& fuzzDir, const char* target) : dir_(fuzzDir / target / "seeds") {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void add(const std::string& name, const Bytes& bytes) const { testdata::writeFile(dir_ / name, bytes); }
  void add(const std::string& name, const std::string& text) const { add(name, Bytes(text.begin(), text.end())); }

 private:
  fs::path dir_;
};

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// ---- MIDI files

Bytes tempo(uint32_t microsecondsPerQuarter) {
  return {0xFF,
          0x51,
          0x03,
          uint8_t(microsecondsPerQuarter >> 16),
          uint8_t(microsecondsPerQuarter >> 8),
          uint8_t(microsecondsPerQuarter)};
}

void midiSeeds(const fs::path& fuzzDir) {
  SeedFolder seeds(fuzzDir, "midi");
  using Note = testdata::SmfWriter::Note;

  testdata::SmfWriter scale;
  scale.addNoteTrack(0, 0, {{60, 0, 48}, {62, 48, 48}, {64, 96, 48}, {65, 144, 96}});
  seeds.add("format0_scale.mid", scale.smf());
  seeds.add("format0_scale.rmi", scale.rmid());

  testdata::SmfWriter band(480);
  band.addTrack(
      {{0, tempo(400000)}, {0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}}, {1920, {0xFF, 0x01, 0x03, 'e', 'n', 'd'}}});
  band.addNoteTrack(0, 24, {{52, 0, 240}, {55, 240, 240}, {59, 480, 480}, {64, 960, 960}}, 90);
  band.addNoteTrack(9, 0, {{36, 0, 60}, {42, 240, 60}, {38, 480, 60}, {42, 720, 60}, {36, 960, 60}});
  band.addNoteTrack(1, 48, {{40, 0, 1920}}, 70);
  seeds.add("format1_band.mid", band.smf());

  // Running status, controllers, pitch bend, aftertouch, a system exclusive and its continuation.
  testdata::SmfWriter events;
  events.addTrack({{0, {0xB0, 0x07, 0x64}},
                   {0, {0x0A, 0x20}},  // running status: pan
                   {0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
                   {0, {0xC0, 0x13}},
                   {10, {0x90, 0x3C, 0x60}},
                   {10, {0x40, 0x60}},
                   {20, {0xE0, 0x00, 0x50}},
                   {30, {0xD0, 0x40}},
                   {40, {0xA0, 0x3C, 0x20}},
                   {50, {0xF7, 0x02, 0x01, 0x02}},
                   {60, {0x80, 0x3C, 0x00}},
                   {60, {0x40, 0x00}}});
  seeds.add("running_status_sysex.mid", events.smf());

  // A very fast tempo: many events inside the first rendered chunk.
  testdata::SmfWriter fast(24);
  std::vector<Note> notes;
  for (uint32_t i = 0; i < 64; ++i) notes.push_back({int(36 + i % 48), i * 3, 2});
  fast.addTrack({{0, tempo(1)}});
  fast.addNoteTrack(3, 80, notes);
  seeds.add("fast_tempo.mid", fast.smf());

  // A track without its end, another chunk type before the tracks, a damaged event.
  testdata::SmfWriter open;
  open.addRawTrack({0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00});
  seeds.add("track_without_end.mid", open.smf());
  Bytes withForeignChunk = scale.smf();
  Bytes foreign{'X', 'F', 'I', 'H', 0, 0, 0, 2, 0xAB, 0xCD};
  withForeignChunk.insert(withForeignChunk.begin() + 14, foreign.begin(), foreign.end());
  seeds.add("foreign_chunk.mid", withForeignChunk);
  testdata::SmfWriter cut;
  cut.addRawTrack({0x00, 0xFF, 0x03, 0x7F, 'a'});
  seeds.add("meta_past_end.mid", cut.smf());
}

// ---- Resource scripts and images

void resourceScriptSeeds(const fs::path& fuzzDir, const fs::path& resDir) {
  SeedFolder seeds(fuzzDir, "resource_script");
  seeds.add("tonlark.rc", readFile(resDir / "tonlark.rc"));
  seeds.add("dialogex.rc",
            "#include <windows.h>\n"
            "#define ID_NAME 101\n#define BOTH (WS_TABSTOP | WS_GROUP)\n"
            "Prefs DIALOGEX 10, 20, 200, 120, 0\n"
            "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | NOT WS_SYSMENU\nEXSTYLE 0x00000001L\n"
            "CAPTION \"Prefs \\\"quoted\\\"\\tand \"\"doubled\"\"\"\nFONT 8, \"MS Sans Serif\", 400, 0, 1\n"
            "{\n  EDITTEXT ID_NAME, 5, 5, 100, 12, ES_AUTOHSCROLL | NOT WS_BORDER, 0, 0\n"
            "  AUTOCHECKBOX \"&Loop\", 102, 5, 20, 60, 10, BOTH, 0, 0\n"
            "  LISTBOX 103, 5, 35, 80, 40, LBS_STANDARD\n"
            "  CONTROL \"\", 104, BorShade, 0x0001 | WS_CHILD, -(2 + 3), ~0 + 1, 10, 10, 0, 5\n"
            "}\n");
  seeds.add("icons_and_numbers.rc",
            "// line comment\n1 ICON \"one.ico\"\n0x20 BITMAP PRELOAD DISCARDABLE \"pic.bmp\"\n"
            "\"Quoted\" DIALOG LOADONCALL 0, 0, 10, 10 BEGIN RTEXT \"x\", 1, 0, 0, 1, 1 END\n"
            "#undef NOTHING_HERE\n");
  seeds.add("defines_nested.rc",
            "#define A 1 + 1\n#define B A + A\n#define C B + B\n#define W (WS_CHILD | WS_VISIBLE)\n"
            "d DIALOG C, B, A, 5\nBEGIN\nCTEXT \"t\", C, 0, 0, 4, 4, W | SS_NOPREFIX\nEND\n");
}

void resourceImageSeeds(const fs::path& fuzzDir, const fs::path& resDir) {
  SeedFolder seeds(fuzzDir, "resource_image");
  seeds.add("tonlark.ico", readFile(resDir / "tonlark.ico"));
  auto square = [](int side, uint32_t values, uint32_t scale = 1) {
    std::vector<std::vector<uint32_t>> rows(side, std::vector<uint32_t>(side));
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) rows[y][x] = (uint32_t(x + 3 * y) % values) * scale;
    return rows;
  };
  seeds.add("mono_5x3.bmp", testdata::bitmapFile({{0, 1, 0, 1, 1}, {1, 0, 1, 0, 0}, {1, 1, 1, 1, 1}}, 1));
  seeds.add("sixteen_7x7.bmp", testdata::bitmapFile(square(7, 16), 4));
  seeds.add("palette_9x9_topdown.bmp", testdata::bitmapFile(square(9, 256), 8, true));
  const auto mask = square(16, 2);
  seeds.add("icon_4bit_16.ico", testdata::iconFile({{square(16, 16), mask, 4}}));
  seeds.add("icon_sizes.ico", testdata::iconFile({{square(16, 2), mask, 1},
                                                  {square(32, 256), square(32, 2), 8},
                                                  {square(8, 0x1000000, 0x10307), square(8, 2), 24}}));
  seeds.add("icon_alpha_12.ico", testdata::iconFile({{square(12, 0xFFFFFFFF, 0x01020304), square(12, 1), 32}}));
}

// ---- Wave mapper inputs: record size, record, control byte, data

Bytes mapperInput(const Bytes& record, uint8_t control, const Bytes& data) {
  Bytes out{uint8_t(record.size())};
  testdata::append(out, record);
  out.push_back(control);
  testdata::append(out, data);
  return out;
}

Bytes adpcmRecord(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t samplesPerBlock,
                  const Bytes& extra) {
  Bytes out;
  testdata::putWord(out, tag);
  testdata::putWord(out, channels);
  testdata::putDword(out, rate);
  testdata::putDword(out, rate * blockAlign / samplesPerBlock);
  testdata::putWord(out, blockAlign);
  testdata::putWord(out, 4);
  testdata::putWord(out, uint16_t(2 + extra.size()));
  testdata::putWord(out, samplesPerBlock);
  testdata::append(out, extra);
  return out;
}

Bytes msAdpcmRecord(uint16_t channels, uint32_t rate, uint16_t blockAlign) {
  const int16_t coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
  Bytes extra;
  testdata::putWord(extra, 7);
  for (const auto& pair : coefficients) {
    testdata::putWord(extra, uint16_t(pair[0]));
    testdata::putWord(extra, uint16_t(pair[1]));
  }
  return adpcmRecord(2, channels, rate, blockAlign, uint16_t((blockAlign - 7 * channels) * 2 / channels + 2), extra);
}

Bytes extensibleRecord(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subTag, uint32_t channelMask) {
  Bytes out = testdata::pcmFormat(channels, rate, bits, 0xFFFE);
  testdata::putWord(out, 22);
  testdata::putWord(out, bits);
  testdata::putDword(out, channelMask);
  testdata::putWord(out, subTag);
  testdata::append(out, {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  return out;
}

// Little-endian floats of a slow ramp from -1 to 1 (and doubles when `wide`).
Bytes floatRamp(size_t count, bool wide) {
  Bytes out;
  for (size_t i = 0; i < count; ++i) {
    const double value = -1.0 + 2.0 * double(i % 97) / 96.0;
    if (wide) {
      uint64_t bits;
      std::memcpy(&bits, &value, 8);
      testdata::putDword(out, uint32_t(bits));
      testdata::putDword(out, uint32_t(bits >> 32));
    } else {
      const float narrow = float(value);
      uint32_t bits;
      std::memcpy(&bits, &narrow, 4);
      testdata::putDword(out, bits);
    }
  }
  return out;
}

void mapperSeeds(const fs::path& fuzzDir) {
  SeedFolder seeds(fuzzDir, "mapper");
  using testdata::pcmFormat;
  using testdata::ramp;
  seeds.add("pcm8_mono_22050.bin", mapperInput(pcmFormat(1, 22050, 8), 0x05, ramp(700)));
  seeds.add("pcm16_stereo_44100.bin", mapperInput(pcmFormat(2, 44100, 16), 0x12, ramp(1000)));
  seeds.add("pcm24_three_48000.bin", mapperInput(pcmFormat(3, 48000, 24), 0x21, ramp(900)));
  seeds.add("pcm32_five_11025.bin", mapperInput(pcmFormat(5, 11025, 32), 0x08, ramp(1000)));
  seeds.add("pcm16_seven_8000.bin", mapperInput(pcmFormat(7, 8000, 16), 0x33, ramp(980)));
  seeds.add("pcm8_mono_1000.bin", mapperInput(pcmFormat(1, 1000, 8), 0x00, ramp(300)));
  seeds.add("pcm16_stereo_384000.bin", mapperInput(pcmFormat(2, 384000, 16), 0x40, ramp(800)));
  seeds.add("float32_stereo_44100.bin", mapperInput(pcmFormat(2, 44100, 32, 3), 0x0D, floatRamp(400, false)));
  seeds.add("float64_mono_96000.bin", mapperInput(pcmFormat(1, 96000, 64, 3), 0x02, floatRamp(200, true)));
  seeds.add("float32_six_32000.bin", mapperInput(pcmFormat(6, 32000, 32, 3), 0x17, floatRamp(360, false)));
  seeds.add("mulaw_mono_8000.bin", mapperInput(pcmFormat(1, 8000, 8, 7), 0x06, ramp(500)));
  seeds.add("alaw_stereo_8000.bin", mapperInput(pcmFormat(2, 8000, 8, 6), 0x11, ramp(500, 3)));
  seeds.add("ima_mono_22050.bin", mapperInput(adpcmRecord(0x11, 1, 22050, 256, 505, {}), 0x1E, ramp(256 * 2 + 90)));
  seeds.add("ima_stereo_44100.bin", mapperInput(adpcmRecord(0x11, 2, 44100, 512, 505, {}), 0x2B, ramp(512 + 200, 9)));
  seeds.add("msadpcm_mono_22050.bin", mapperInput(msAdpcmRecord(1, 22050, 256), 0x3A, ramp(256 * 2 + 40)));
  seeds.add("msadpcm_stereo_44100.bin", mapperInput(msAdpcmRecord(2, 44100, 512), 0x09, ramp(512 + 300, 2)));
  seeds.add("extensible_pcm24_six.bin", mapperInput(extensibleRecord(6, 44100, 24, 1, 0x3F), 0x04, ramp(1080)));
  seeds.add("extensible_float_eight.bin",
            mapperInput(extensibleRecord(8, 88200, 32, 3, 0x63F), 0x15, floatRamp(8 * 40, false)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <fuzz folder> <res folder>\n", argv[0]);
    return 1;
  }
  const fs::path fuzzDir = argv[1], resDir = argv[2];
  midiSeeds(fuzzDir);
  resourceScriptSeeds(fuzzDir, resDir);
  resourceImageSeeds(fuzzDir, resDir);
  mapperSeeds(fuzzDir);
  return 0;
}
