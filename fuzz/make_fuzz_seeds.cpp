// Writes the seed corpora of the fuzz targets from the test-data builders and the ffmpeg tool:
// make_fuzz_seeds <fuzz folder> <res folder>. The files it writes are committed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ffmpeg/media_files.h"
#include "support/builders/image.h"
#include "support/builders/midi.h"
#include "support/builders/module.h"
#include "support/builders/wave.h"
#include "video/clip_files.h"

namespace {

namespace fs = std::filesystem;
using testdata::Bytes;

class SeedFolder {
 public:
  // Clears the folder before recreating it, so seeds left from an earlier run under
  // fuzzDir/target/seeds never mix with the new ones.
  SeedFolder(const fs::path& fuzzDir, const char* target) : dir_(fuzzDir / target / "seeds") {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void add(const std::string& name, const Bytes& bytes) const { testdata::writeFile(dir_ / name, bytes); }
  // Copies the characters without a terminating zero, so the seed is exactly the text's bytes.
  void add(const std::string& name, const std::string& text) const { add(name, Bytes(text.begin(), text.end())); }

 private:
  fs::path dir_;
};

// Reads the whole file in binary; a file that cannot be opened yields empty bytes rather than an
// error, so a missing resource becomes an empty seed.
Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// ---- MIDI files

Bytes tempo(uint32_t microsecondsPerQuarter) {
  // Three big-endian bytes follow the two-byte header and the length 3, so only the low 24 bits of
  // the value survive: 400000 is 0x061A80 and becomes 06 1A 80, while tempo(1) becomes 00 00 01,
  // the smallest nonzero tempo.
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

  // One song is written twice, through smf() and through rmid(), so the target sees the same notes
  // in both forms.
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
  // The first field cycles through 36..83 as i % 48 wraps (i = 50 gives 38), and the second steps
  // by 3, reaching 189 for the last of the 64 notes.
  for (uint32_t i = 0; i < 64; ++i) notes.push_back({int(36 + i % 48), i * 3, 2});
  // With one microsecond per quarter, every tick of the song passes almost at once.
  fast.addTrack({{0, tempo(1)}});
  fast.addNoteTrack(3, 80, notes);
  seeds.add("fast_tempo.mid", fast.smf());

  // A track without its end, another chunk type before the tracks, a damaged event.
  testdata::SmfWriter open;
  open.addRawTrack({0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00});
  seeds.add("track_without_end.mid", open.smf());
  Bytes withForeignChunk = scale.smf();
  Bytes foreign{'X', 'F', 'I', 'H', 0, 0, 0, 2, 0xAB, 0xCD};
  // An SMF header chunk is 14 bytes (four-byte ID, four-byte length 6, six bytes of data), so
  // inserting at 14 puts the foreign chunk between the header and the first track; its length word
  // says 2, matching the two data bytes after it.
  withForeignChunk.insert(withForeignChunk.begin() + 14, foreign.begin(), foreign.end());
  seeds.add("foreign_chunk.mid", withForeignChunk);
  testdata::SmfWriter cut;
  // The meta event declares 0x7F (127) bytes of data but only one byte follows before the track
  // ends.
  cut.addRawTrack({0x00, 0xFF, 0x03, 0x7F, 'a'});
  seeds.add("meta_past_end.mid", cut.smf());
}

// ---- Resource scripts and images

void resourceScriptSeeds(const fs::path& fuzzDir, const fs::path& resDir) {
  SeedFolder seeds(fuzzDir, "resource_script");
  // The project's own resource script, read from the res folder given on the command line.
  seeds.add("tonlark.rc", readFile(resDir / "tonlark.rc"));
  // Covers the include line, expression defines, NOT in style lists, backslash-escaped and doubled
  // quotes in one caption, and negated and complemented numbers among a control's coordinates.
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
  // Numeric, hexadecimal and quoted resource names, load options before a file name, and an #undef
  // of a name that was never defined.
  seeds.add("icons_and_numbers.rc",
            "// line comment\n1 ICON \"one.ico\"\n0x20 BITMAP PRELOAD DISCARDABLE \"pic.bmp\"\n"
            "\"Quoted\" DIALOG LOADONCALL 0, 0, 10, 10 BEGIN RTEXT \"x\", 1, 0, 0, 1, 1 END\n"
            "#undef NOTHING_HERE\n");
  // Each define is built from the previous one, so if they expand as arithmetic, A is 2, B is 4
  // and C is 8.
  seeds.add("defines_nested.rc",
            "#define A 1 + 1\n#define B A + A\n#define C B + B\n#define W (WS_CHILD | WS_VISIBLE)\n"
            "d DIALOG C, B, A, 5\nBEGIN\nCTEXT \"t\", C, 0, 0, 4, 4, W | SS_NOPREFIX\nEND\n");
}

void resourceImageSeeds(const fs::path& fuzzDir, const fs::path& resDir) {
  SeedFolder seeds(fuzzDir, "resource_image");
  seeds.add("tonlark.ico", readFile(resDir / "tonlark.ico"));
  // Each entry is ((x + 3 * y) % values) * scale: in square(7, 16), the entry at x = 2, y = 1 is
  // 5, and every entry stays below values before scaling.
  auto square = [](int side, uint32_t values, uint32_t scale = 1) {
    std::vector<std::vector<uint32_t>> rows(side, std::vector<uint32_t>(side));
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) rows[y][x] = (uint32_t(x + 3 * y) % values) * scale;
    return rows;
  };
  // Three rows of five entries, the 5x3 of the file name.
  seeds.add("mono_5x3.bmp", testdata::bitmapFile({{0, 1, 0, 1, 1}, {1, 0, 1, 0, 0}, {1, 1, 1, 1, 1}}, 1));
  seeds.add("sixteen_7x7.bmp", testdata::bitmapFile(square(7, 16), 4));
  seeds.add("palette_9x9_topdown.bmp", testdata::bitmapFile(square(9, 256), 8, true));
  // One 16x16 two-valued grid serves as the mask of the first two icons.
  const auto mask = square(16, 2);
  seeds.add("icon_4bit_16.ico", testdata::iconFile({{square(16, 16), mask, 4}}));
  seeds.add("icon_sizes.ico", testdata::iconFile({{square(16, 2), mask, 1},
                                                  {square(32, 256), square(32, 2), 8},
                                                  {square(8, 0x1000000, 0x10307), square(8, 2), 24}}));
  // With side 12, the largest entry is 44 * 0x01020304 (743,998,640), which still fits in 32 bits.
  seeds.add("icon_alpha_12.ico", testdata::iconFile({{square(12, 0xFFFFFFFF, 0x01020304), square(12, 1), 32}}));
}

// ---- Wave mapper inputs: record size, record, control byte, data

Bytes mapperInput(const Bytes& record, uint8_t control, const Bytes& data) {
  // The size takes a single byte, so a record must stay under 256 bytes; the largest here, the MS
  // ADPCM record, is 50.
  Bytes out{uint8_t(record.size())};
  testdata::append(out, record);
  out.push_back(control);
  testdata::append(out, data);
  return out;
}

// Lays the fields out in WAVEFORMATEX order: tag, channels, rate, bytes per second, block align,
// bits, extra size, then samples per block and the extra bytes.
Bytes adpcmRecord(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t samplesPerBlock,
                  const Bytes& extra) {
  Bytes out;
  testdata::putWord(out, tag);
  testdata::putWord(out, channels);
  testdata::putDword(out, rate);
  // Bytes per second come from whole blocks: 22050 * 256 / 505 truncates to 11177.
  testdata::putDword(out, rate * blockAlign / samplesPerBlock);
  testdata::putWord(out, blockAlign);
  testdata::putWord(out, 4);
  // The extra size counts the samples-per-block word as well, hence the 2.
  testdata::putWord(out, uint16_t(2 + extra.size()));
  testdata::putWord(out, samplesPerBlock);
  testdata::append(out, extra);
  return out;
}

Bytes msAdpcmRecord(uint16_t channels, uint32_t rate, uint16_t blockAlign) {
  // Written as 16-bit words through uint16_t, so the negative entries land in two's complement.
  const int16_t coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
  Bytes extra;
  testdata::putWord(extra, 7);
  for (const auto& pair : coefficients) {
    testdata::putWord(extra, uint16_t(pair[0]));
    testdata::putWord(extra, uint16_t(pair[1]));
  }
  // Samples per block follow from the block size: mono at 256 is (256 - 7) * 2 / 1 + 2 = 500, and
  // stereo at 512 is (512 - 14) * 2 / 2 + 2 = 500.
  return adpcmRecord(2, channels, rate, blockAlign, uint16_t((blockAlign - 7 * channels) * 2 / channels + 2), extra);
}

Bytes extensibleRecord(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subTag, uint32_t channelMask) {
  Bytes out = testdata::pcmFormat(channels, rate, bits, 0xFFFE);
  // 22 counts what follows the size word: two bytes of valid bits, four of channel mask and
  // sixteen of sub-format, whose first two bytes are subTag and the last fourteen the fixed bytes
  // below.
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
      // A double's 64 bits go out low word first, which makes them little-endian like the floats.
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

// Each channel mask below has as many bits set as the record has channels: 0x3F has six and 0x63F
// has eight.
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
  // ADPCM data is sized in blocks: 256 * 2 + 90 is two 256-byte blocks plus a 90-byte partial one,
  // and the stereo seed has one 512-byte block plus 200.
  seeds.add("ima_mono_22050.bin", mapperInput(adpcmRecord(0x11, 1, 22050, 256, 505, {}), 0x1E, ramp(256 * 2 + 90)));
  seeds.add("ima_stereo_44100.bin", mapperInput(adpcmRecord(0x11, 2, 44100, 512, 505, {}), 0x2B, ramp(512 + 200, 9)));
  seeds.add("msadpcm_mono_22050.bin", mapperInput(msAdpcmRecord(1, 22050, 256), 0x3A, ramp(256 * 2 + 40)));
  seeds.add("msadpcm_stereo_44100.bin", mapperInput(msAdpcmRecord(2, 44100, 512), 0x09, ramp(512 + 300, 2)));
  seeds.add("extensible_pcm24_six.bin", mapperInput(extensibleRecord(6, 44100, 24, 1, 0x3F), 0x04, ramp(1080)));
  // 8 * 40 floats are 40 frames of eight channels.
  seeds.add("extensible_float_eight.bin",
            mapperInput(extensibleRecord(8, 88200, 32, 3, 0x63F), 0x15, floatRamp(8 * 40, false)));
}

// ---- Files for the MCI devices: the first byte picks the extension (fuzz_media.h)

Bytes deviceInput(uint8_t extension, const Bytes& file) {
  // The first byte is the index into the target's extension list, which picks the file name the
  // device is given.
  Bytes out{extension};
  testdata::append(out, file);
  return out;
}

// A file the ffmpeg tool writes through one of the test builders, read back and removed.
template <class Make>
Bytes madeFile(const fs::path& fuzzDir, const std::string& name, Make make) {
  // The temporary file sits in the fuzz folder under a "seed-" name and is removed once read; a
  // failure ends the whole program with status 1.
  const fs::path path = fuzzDir / ("seed-" + name);
  if (!make(path)) {
    std::fprintf(stderr, "make_fuzz_seeds: ffmpeg could not write %s\n", name.c_str());
    std::exit(1);
  }
  Bytes bytes = readFile(path);
  fs::remove(path);
  return bytes;
}

Bytes madeSound(const fs::path& fuzzDir, const char* file, const char* encoding, double seconds = 0.2) {
  return madeFile(fuzzDir, file, [&](const fs::path& path) {
    return tl::test::makeMediaFile({file, file, encoding}, path, seconds);
  });
}

Bytes madeClip(const fs::path& fuzzDir, const char* file, const char* encoding, bool withSound = true) {
  tl::test::ClipSpec spec;
  spec.width = 32;
  spec.height = 24;
  spec.seconds = 0.2;
  spec.whitePictures = {2};
  spec.withSound = withSound;
  spec.encoding = encoding;
  return madeFile(fuzzDir, file, [&](const fs::path& path) { return tl::test::makeClip(path, spec); });
}

size_t find(const Bytes& bytes, const std::string& what, size_t from = 0) {
  // Searches from `from` onward; a missing pattern ends the program, so every offset a caller gets
  // points at a real match.
  auto at = std::search(bytes.begin() + long(from), bytes.end(), what.begin(), what.end());
  if (at == bytes.end()) {
    std::fprintf(stderr, "make_fuzz_seeds: a seed lacks what it is to be damaged at\n");
    std::exit(1);
  }
  return size_t(at - bytes.begin());
}

void putAt(Bytes& bytes, size_t at, uint32_t value, int width, bool bigEndian = false) {
  // Writes the low `width` bytes of value, little-endian unless bigEndian: 16000 (0x3E80) at width
  // 2 big-endian becomes 3E 80. The caller must keep at + width inside the bytes; nothing here
  // checks.
  for (int i = 0; i < width; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * (bigEndian ? width - 1 - i : i)));
}

// The order of the extensions in fuzz_ffmpeg.cpp, fuzz_module.cpp and fuzz_decode.cpp.
enum FfmpegExtension : uint8_t { kMka, kM4a, kWma, kWv, kAc3, kMp4 = 10, kAvi, kMkv, kWebm };
// Each value must equal its extension's index in the target's list: kAiff is 6 because ".aif" sits
// at 5, and kFlac is 3 after ".oga" and ".opus".
enum DecodeExtension : uint8_t { kOgg, kFlac = 3, kMp3, kAiff = 6, kAu };

void ffmpegSeeds(const fs::path& fuzzDir) {
  SeedFolder seeds(fuzzDir, "ffmpeg");
  const std::pair<uint8_t, const char*> kinds[] = {{kM4a, "tone.m4a"}, {kM4a, "lossless.m4a"}, {kWma, "tone.wma"},
                                                   {kWv, "tone.wv"},   {kWebm, "tone.webm"},    {kMka, "tone.mka"},
                                                   {kAc3, "tone.ac3"}};
  // Only media kinds whose file appears in kinds become seeds, each under its paired extension
  // index; the kind named "alac in m4a" is saved as alac.m4a.
  for (const auto& kind : tl::test::mediaKinds())
    for (const auto& [extension, file] : kinds)
      if (std::string(kind.file) == file)
        seeds.add(std::string(kind.name) == "alac in m4a" ? "alac.m4a" : file,
                  deviceInput(extension, madeSound(fuzzDir, file, kind.encoding)));
  seeds.add("clip_h264_aac.mp4",
            deviceInput(kMp4, madeClip(fuzzDir, "clip.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac")));
  seeds.add("clip_mpeg4_mp3.avi", deviceInput(kAvi, madeClip(fuzzDir, "clip.avi", "-c:v mpeg4 -q:v 3 -c:a libmp3lame")));
  seeds.add("clip_vp8_vorbis.webm",
            deviceInput(kWebm, madeClip(fuzzDir, "clip.webm", "-c:v libvpx -b:v 200k -c:a libvorbis")));
  // Made without sound, so this AVI has a single stream, and its first strh and strf below are the
  // picture stream's.
  const Bytes mjpeg = madeClip(fuzzDir, "mjpeg.avi", "-c:v mjpeg -q:v 5", false);
  seeds.add("clip_mjpeg.avi", deviceInput(kAvi, mjpeg));

  // Vorbis in Matroska whose identification header declares 134,261,828 Hz (bit 27 of 44,100 set).
  Bytes vorbis = madeSound(fuzzDir, "rate.mka", "-ar 44100 -c:a libvorbis -q:a 2");
  // The rate word sits 12 bytes into the identification header: 7 for the packet type and
  // "vorbis", 4 for the version, 1 for the channel count. 134,261,828 is 2^27 + 44,100, written
  // little-endian as 44 AC 00 08.
  putAt(vorbis, find(vorbis, std::string("\x01vorbis", 7)) + 12, 134261828, 4);
  seeds.add("vorbis_134mhz.mka", deviceInput(kMka, vorbis));

  // The MJPEG clip declaring 16000x16000 pictures: in the AVI headers and in every picture's frame header.
  Bytes huge = mjpeg;
  // Adding 8 skips each chunk's ID and size; offsets 32 and 36 of the main header and 4 and 8 of
  // the stream format are the width and height fields.
  const size_t avih = find(huge, "avih") + 8, strf = find(huge, "strf") + 8;
  for (size_t at : {avih + 32, avih + 36, strf + 4, strf + 8}) putAt(huge, at, 16000, 4);
  const std::string frameHeader("\xFF\xC0", 2);  // baseline JPEG: length, precision, height, width
  for (auto at = std::search(huge.begin() + long(find(huge, "movi")), huge.end(), frameHeader.begin(), frameHeader.end());
       at != huge.end(); at = std::search(at + 2, huge.end(), frameHeader.begin(), frameHeader.end())) {
    // Height sits 5 bytes past the marker's start (2 for the marker, 2 for the length, 1 for the
    // precision) and width 7; JPEG stores both big-endian.
    putAt(huge, size_t(at - huge.begin()) + 5, 16000, 2, true);
    putAt(huge, size_t(at - huge.begin()) + 7, 16000, 2, true);
  }
  seeds.add("mjpeg_16000x16000.avi", deviceInput(kAvi, huge));

  // The MJPEG clip at 10 pictures in 1,048,577 seconds: a clip of days.
  Bytes slow = mjpeg;
  const size_t strh = find(slow, "strh") + 8;
  // Rate over scale is 10 / 1,048,577 pictures a second, about one picture every 104,858 seconds,
  // just over 29 hours.
  putAt(slow, strh + 20, 1048577, 4);  // scale
  putAt(slow, strh + 24, 10, 4);       // rate
  seeds.add("mjpeg_10_per_1048577s.avi", deviceInput(kAvi, slow));
}

void moduleSeeds(const fs::path& fuzzDir) {
  SeedFolder seeds(fuzzDir, "module");
  const std::pair<const char*, testdata::Bytes (*)(const testdata::ModuleSong&)> formats[] = {
      {"mod", testdata::modFile}, {"xm", testdata::xmFile}, {"s3m", testdata::s3mFile}, {"it", testdata::itFile}};
  // The index follows the order of formats, 0 for mod through 3 for it, which must match the
  // module target's extension list.
  uint8_t extension = 0;
  for (const auto& [name, write] : formats) {
    // The song is rebuilt on each pass, so the loop settings below never carry into the next
    // format's plain tune.
    testdata::ModuleSong song = testdata::sawtoothTune();
    seeds.add(std::string("tune.") + name, deviceInput(extension, write(song)));
    song.loopsBack = true;
    song.rows = 4;
    seeds.add(std::string("loop.") + name, deviceInput(extension, write(song)));
    ++extension;
  }
}

void decodeSeeds(const fs::path& fuzzDir) {
  SeedFolder seeds(fuzzDir, "decode");
  // Each sound gets a different rate, so the resampler is exercised at several ratios to the
  // mixer's.
  seeds.add("vorbis.ogg", deviceInput(kOgg, madeSound(fuzzDir, "tone.ogg", "-ar 22050 -c:a libvorbis -q:a 2")));
  seeds.add("opus.ogg", deviceInput(kOgg, madeSound(fuzzDir, "opus.ogg", "-ar 48000 -c:a libopus -b:a 48k")));
  seeds.add("mono.flac", deviceInput(kFlac, madeSound(fuzzDir, "tone.flac", "-ar 11025 -ac 1 -c:a flac")));
  seeds.add("tone.mp3", deviceInput(kMp3, madeSound(fuzzDir, "tone.mp3", "-ar 32000 -c:a libmp3lame -b:a 64k")));
  const Bytes aiff = madeSound(fuzzDir, "tone.aiff", "-ar 8000 -c:a pcm_s16be");
  seeds.add("tone.aiff", deviceInput(kAiff, aiff));
  const Bytes au = madeSound(fuzzDir, "tone.au", "-ar 44100 -c:a pcm_mulaw");
  seeds.add("mulaw.au", deviceInput(kAu, au));

  // The same files declaring 134,261,828 Hz: the AU header's rate, and the AIFF's 80-bit one (2^27 * 1.0004...).
  Bytes fastAu = au;
  // The AU header keeps its sample rate big-endian at byte 16, after the magic, data offset, data
  // size and encoding words.
  putAt(fastAu, 16, 134261828, 4, true);
  seeds.add("au_134mhz.au", deviceInput(kAu, fastAu));
  Bytes fastAiff = aiff;
  // Past the chunk's ID and size (8) come channels, frame count and bits (8 more), and then the
  // 80-bit rate.
  const size_t rate = find(fastAiff, "COMM") + 8 + 8;
  // Exponent 0x401A less the bias 0x3FFF is 27; the top mantissa word 134261828 << 4 is
  // 0x800AC440, whose value is that word / 16 * 2^(27 - 27), i.e. 134,261,828, with the lower
  // mantissa word left as the file had it.
  putAt(fastAiff, rate, 0x401A, 2, true);
  putAt(fastAiff, rate + 2, 134261828u << 4, 4, true);
  seeds.add("aiff_134mhz.aiff", deviceInput(kAiff, fastAiff));
}

// ---- Help files, scripts, DOS paths and the bus

void helpSeeds(const fs::path& fuzzDir, const fs::path& resDir) {
  SeedFolder seeds(fuzzDir, "help");
  seeds.add("tonlark.hlp", readFile(resDir / "tonlark.hlp"));
  // Mixes CRLF and LF endings, a ";;" line, bare and labelled links whose targets differ in case
  // from the topic IDs, a list item, and an indented line after a line break.
  seeds.add("links.hlp",
            "@title Links\r\n;; a comment\n@topic index Contents\nSee [[Other]] and [[other|the other one]].\n"
            "- a list item with [[INDEX|a link home]]\n\n@topic other The Other Topic\nText\n  joined [[index]]\n");
}

void scriptSeeds(const fs::path& fuzzDir) {
  SeedFolder seeds(fuzzDir, "script");
  seeds.add("every_command.tls",
            "# every command once\nwait 100\nclick 101\nselect 102 3\nselect 102 \"Sounds\"\ndblclick 103 \"a \\\"b\\\"\"\n"
            "focus 104\ntype \"C:\\\\SOUNDS\\x\"\nkey SHIFT+TAB\nkey alt+x\nsysmenu close\nsysmenu 61472\n"
            "drop \"C:\\a.wav\" D:\\b.mid\nminimize\nrestore\ndump\nresources\nmark \"here\" # note\nbus\nbus 250\nend\n");
}

void dosPathSeeds(const fs::path& fuzzDir) {
  SeedFolder seeds(fuzzDir, "dos_path");
  // Steps by the first byte modulo 4: '0' resolve, '1' change directory, '2' change drive, '3' match "name\tpattern".
  seeds.add("walk.txt",
            "0sounds\\TUNE.wav\n1\\Sounds\\deep\n0..\\..\\..\\x\n0.\\ER\\new.wav\n2D\n0\\deep\\er\\..\\X\n1..\n"
            "0C:mixed case\\song.MID\n2z\n0Q:\\x\n0\\UTF-\xc3\xa9.WAV\n0\\\xff\xfe.voc\n0/a.b/./../noext/\n"
            "3TUNE.WAV\t*.wav\n3noext\tnoext.\n3a.b.c\t?.*.c\n");
}

void mprisSeeds(const fs::path& fuzzDir) {
  SeedFolder seeds(fuzzDir, "mpris");
  // Byte for byte as FuzzedDataProvider takes them (integers and choices from the end).
  auto input = [](const std::string& strings, const Bytes& choices) {
    Bytes out(strings.begin(), strings.end());
    // The choices go in reversed, so the first choice listed ends up as the input's last byte, the
    // first one the provider takes from the end.
    out.insert(out.end(), choices.rbegin(), choices.rend());
    return out;
  };
  // Publishes a playing track whose title is not UTF-8, then asks for the Metadata property and
  // presses Play. Strings come from the front (a backslash and another byte end one), choices
  // from the back.
  seeds.add("non_utf8_title.bin",
            input("C:\\\\T.WAV\\\n/tmp/T.wav\\\nT\xff\\\n",
                  {0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 2, 11, 1, 0, 1, 1, 0, 0, 7, 0, 0, 0}));
}
}  // namespace

int main(int argc, char** argv) {
  // Anything other than exactly the two folders prints the usage and exits with status 1 before
  // any folder is touched.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <fuzz folder> <res folder>\n", argv[0]);
    return 1;
  }
  const fs::path fuzzDir = argv[1], resDir = argv[2];
  // Each generator clears and fills only its own target's seeds folder; the three that read from
  // the res folder need it to hold the project's resource files.
  midiSeeds(fuzzDir);
  resourceScriptSeeds(fuzzDir, resDir);
  resourceImageSeeds(fuzzDir, resDir);
  mapperSeeds(fuzzDir);
  ffmpegSeeds(fuzzDir);
  moduleSeeds(fuzzDir);
  decodeSeeds(fuzzDir);
  helpSeeds(fuzzDir, resDir);
  scriptSeeds(fuzzDir);
  dosPathSeeds(fuzzDir);
  mprisSeeds(fuzzDir);
  return 0;
}
