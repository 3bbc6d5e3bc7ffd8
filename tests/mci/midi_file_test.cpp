// The structural check of MIDI files before FluidSynth sees them.
#include <gtest/gtest.h>

#include <variant>

#include "host/midi/midi_file.h"
#include "mci_fixture.h"

namespace tl::test {
namespace {

using host::midi::MidiFileError;
using host::midi::MidiImage;

// A format 1 song at 96 ticks a quarter: the first track's notes end at tick 192, and the second's
// single note, starting at 48 and lasting 300, ends at 348, so the song's length comes from its
// longer track.
SmfWriter twoTrackSong() {
  SmfWriter writer(96);
  writer.addNoteTrack(0, 0, {{60, 0, 96}, {64, 96, 96}});
  writer.addNoteTrack(1, 40, {{67, 48, 300}});
  return writer;
}

TEST(MidiFile, AcceptsType0Type1AndRmidWithTheLongestTrackAsLength) {
  // Its second note starts at 96 and lasts 192, so this type 0 song ends at tick 288.
  SmfWriter single(96);
  single.addNoteTrack(0, 0, {{60, 0, 96}, {62, 96, 192}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int format, tracks;
    uint32_t ticks;
  } cases[] = {
      {"type 0", single.smf(), 0, 1, 288},
      {"type 1", twoTrackSong().smf(), 1, 2, 348},
      {"RMID", twoTrackSong().rmid(), 1, 2, 348},
  };
  for (auto& c : cases) {
    // Each case runs in its own lambda so that a failed ASSERT returns from that case only and the
    // remaining cases still run.
    [&] {
      auto parsed = host::midi::parseMidiImage(c.bytes);
      ASSERT_TRUE(std::holds_alternative<MidiImage>(parsed)) << c.what;
      const auto& image = std::get<MidiImage>(parsed);
      EXPECT_EQ(image.format, c.format) << c.what;
      EXPECT_EQ(image.tracks, c.tracks) << c.what;
      EXPECT_EQ(image.totalTicks, c.ticks) << c.what;
      EXPECT_EQ(image.division, 96u) << c.what;
      // Even for the RMID case the image holds the bare standard MIDI file, starting at its MThd
      // header rather than the RIFF wrapper.
      EXPECT_EQ(std::string(image.smf.begin(), image.smf.begin() + 4), "MThd") << c.what;
    }();
  }
}

TEST(MidiFile, RefusesWhatIsNotAWholeType0Or1File) {
  // In the header, bytes 8–9 hold the format, 10–11 the track count and 12–13 the division, which
  // the copies below overwrite.
  std::vector<uint8_t> song = twoTrackSong().smf();
  auto truncated = std::vector<uint8_t>(song.begin(), song.end() - 10);
  auto smpte = song;
  smpte[12] = 0xE7;  // -25 frames per second
  auto format2 = song;
  format2[9] = 2;
  auto extraTrackClaimed = song;
  // Three tracks are claimed but only two chunks follow, so the file counts as Damaged, not
  // Unsupported.
  extraTrackClaimed[11] = 3;
  SmfWriter runningStatusFirst;
  // After a zero delta the first byte is 0x40, a data byte with no earlier status for running
  // status to reuse.
  runningStatusFirst.addRawTrack({0x00, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  SmfWriter endlessLength;
  // Four bytes with the top bit set before 0x7F make a five-byte delta, longer than the four bytes
  // a variable-length quantity may take.
  endlessLength.addRawTrack({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x40, 0x40});
  SmfWriter systemCommonInFile;
  // 0xF2 is a system common message, which has no place in a file's track data.
  systemCommonInFile.addRawTrack({0x00, 0xF2, 0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00});
  SmfWriter metaPastEnd;
  // The meta event claims 0x40 bytes of data, but the track holds only one.
  metaPastEnd.addRawTrack({0x00, 0xFF, 0x03, 0x40, 'a'});
  // The RIFF size covers only the RMID form type, so no chunk follows that could hold a MIDI file.
  std::vector<uint8_t> rmidWithoutData{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'};

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    MidiFileError error;
  } cases[] = {
      {"empty", {}, MidiFileError::NotMidi},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}, MidiFileError::NotMidi},
      {"RMID without data", rmidWithoutData, MidiFileError::NotMidi},
      {"truncated", truncated, MidiFileError::Damaged},
      {"SMPTE division", smpte, MidiFileError::Unsupported},
      {"format 2", format2, MidiFileError::Unsupported},
      {"missing track", extraTrackClaimed, MidiFileError::Damaged},
      {"running status first", runningStatusFirst.smf(), MidiFileError::Damaged},
      {"five-byte delta", endlessLength.smf(), MidiFileError::Damaged},
      {"system common message", systemCommonInFile.smf(), MidiFileError::Damaged},
      {"meta event past the end", metaPastEnd.smf(), MidiFileError::Damaged},
  };
  for (auto& c : cases) {
    [&] {
      auto parsed = host::midi::parseMidiImage(c.bytes);
      ASSERT_TRUE(std::holds_alternative<MidiFileError>(parsed)) << c.what;
      EXPECT_EQ(std::get<MidiFileError>(parsed), c.error) << c.what;
    }();
  }
}

// Ticks and time through the Set Tempo events of every track: a seek comes in time and FluidSynth
// moves in ticks, so a ticks-only reading would send a play to the wrong place.
TEST(MidiFile, TempoMapConvertsTicksAndTimeAcrossTempoChanges) {
  using testdata::setTempo;
  SmfWriter tempoInSecondTrack(96);  // format 1 with the tempo where players still find it
  // The tempo of 1000000 µs a quarter comes at tick 384 in the second track only: tick 480 is 2 s
  // plus 96 ticks of 1 s each, so 3 s, and the note ending at 960 gives 2 + 576/96 = 8 s.
  tempoInSecondTrack.addNoteTrack(0, 0, {{60, 0, 960}});
  tempoInSecondTrack.addTrack({{384, setTempo(1000000)}});
  SmfWriter sameTick(96);  // of two changes on one tick, the later holds
  // With the later 1000000 µs holding from tick 0, tick 48 is 0.5 s, and the note-on at 96 ends
  // the song at 1 s.
  sameTick.addTrack({{0, setTempo(250000)}, {0, setTempo(1000000)}, {96, {0x90, 60, 1}}});
  SmfWriter noTempo(480);  // 120 beats a minute until told otherwise
  // At 480 ticks a quarter and 500000 µs a quarter, tick 240 is 0.25 s, and the note ending at
  // tick 480 gives 0.5 s.
  noTempo.addNoteTrack(0, 0, {{60, 0, 480}});
  SmfWriter zeroTempo(96);  // a tempo of zero is no tempo
  // The zero is skipped, so tick 96 falls at the default 0.5 s.
  zeroTempo.addTrack({{0, setTempo(0)}, {96, {0x90, 60, 1}}});

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t tick;
    uint64_t us;           // the time of `tick`
    uint64_t laterUs;      // a time between ticks
    uint32_t tickAtLater;  // the tick at or before it
    uint64_t lengthUs;
  } cases[] = {
      {"halved midway, first half", testdata::tempoChangeSong().smf(), 192, 1000000, 1999999, 383, 8000000},
      {"halved midway, at the change", testdata::tempoChangeSong().smf(), 384, 2000000, 2010416, 384, 8000000},
      {"halved midway, second half", testdata::tempoChangeSong().smf(), 480, 3000000, 7500000, 912, 8000000},
      {"past the last event, the last tempo", testdata::tempoChangeSong().smf(), 1056, 9000000, 99000000, 9696,
       8000000},
      {"tempo in the second track", tempoInSecondTrack.smf(), 480, 3000000, 3500000, 528, 8000000},
      {"two changes on one tick", sameTick.smf(), 48, 500000, 1000000, 96, 1000000},
      {"no tempo", noTempo.smf(), 240, 250000, 750000, 720, 500000},
      {"zero tempo", zeroTempo.smf(), 96, 500000, 500000, 96, 500000},
  };
  // The expected values put the first song at 500000 µs a quarter until tick 384 (2 s) and 1000000
  // after it. 2010416 µs is 10416 µs past the change, less than one 10416.67 µs tick, so it maps
  // to 384. 99000000 µs gives 384 + 97 × 96 = 9696, with the last tempo carrying on past the end.
  for (auto& c : cases) {
    [&] {
      auto parsed = host::midi::parseMidiImage(c.bytes);
      ASSERT_TRUE(std::holds_alternative<MidiImage>(parsed)) << c.what;
      const auto& image = std::get<MidiImage>(parsed);
      EXPECT_EQ(image.tempo.usAt(c.tick), c.us) << c.what;
      // Converting the exact time back must land on the same tick, so the two directions of the
      // map agree.
      EXPECT_EQ(image.tempo.tickAt(c.us), c.tick) << c.what;
      EXPECT_EQ(image.tempo.tickAt(c.laterUs), c.tickAtLater) << c.what;
      EXPECT_EQ(image.lengthUs(), c.lengthUs) << c.what;
    }();
  }
}

TEST(MidiFile, ReadsFromDiskAndReportsAMissingFile) {
  // A path that cannot be read yields Unreadable rather than a parse error.
  EXPECT_EQ(std::get<MidiFileError>(host::midi::loadMidiFile("/nonexistent/song.mid")), MidiFileError::Unreadable);
  auto dir = std::filesystem::temp_directory_path() / ("tonlark-midi-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto bytes = twoTrackSong().smf();
  testdata::writeFile(dir / "song.mid", bytes);
  auto loaded = host::midi::loadMidiFile((dir / "song.mid").string());
  // The directory is removed before the assertions, so a failing ASSERT, which returns at once,
  // leaves nothing behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(std::holds_alternative<MidiImage>(loaded));
  // A plain SMF read from disk is kept byte for byte as the image.
  EXPECT_EQ(std::get<MidiImage>(loaded).smf, bytes);
}

}  // namespace
}  // namespace tl::test
