// The tags read from the file itself: where the reader must walk a RIFF list or a MIDI track.
#include <gtest/gtest.h>

#include "host/bus/file_tags.h"
#include "support/builders/midi.h"
#include "support/builders/wave.h"
#include "support/scenario.h"

namespace tl::test {
namespace {

using testdata::Bytes;
namespace bus = tl::host::bus;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

bus::FileTags titled(const std::string& title) {
  bus::FileTags tags;
  tags.title = title;
  return tags;
}

Bytes nameEvent(const std::string& name) {
  Bytes event{0xFF, 0x03, uint8_t(name.size())};
  testdata::append(event, text(name));
  return event;
}

TEST(FileTags, ReadsWaveInfoAndMidiTrackNames) {
  const Bytes pcm = testdata::pcm16({0, 1, 2});  // odd-sized data: its pad byte must be skipped
  const Bytes info = testdata::form(
      "INFO", [] {
        Bytes items = testdata::chunk("ICMT", text("odd"));  // an item with a pad byte, unread
        testdata::append(items, testdata::chunk("IART", text(std::string("Artist\0junk", 11))));
        testdata::append(items, testdata::chunk("IPRT", text("7")));
        return items;
      }(), {}, "LIST");
  // The name after a program change, a SysEx message and a note in running status.
  testdata::SmfWriter named;
  named.addRawTrack([] {
    Bytes body{0x00, 0xC0, 0x05, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0x90, 60, 100, 0x10, 62, 100, 0x00};
    testdata::append(body, nameEvent("Late Name"));
    testdata::append(body, {0x00, 0xFF, 0x2F, 0x00});
    return body;
  }());
  // A name in the second track only is not the file's.
  testdata::SmfWriter secondTrack;
  secondTrack.addNoteTrack(0, 0, {{60, 0, 96}});
  secondTrack.addTrack({{0, nameEvent("Part")}});
  // A name whose length runs past the track.
  testdata::SmfWriter cut;
  cut.addRawTrack({0x00, 0xFF, 0x03, 0x40, 'A', 'B'});
  struct Case {
    const char* name;
    Bytes bytes;
    bus::FileTags expected;
  };
  const Case cases[] = {
      {"INFO after odd data", testdata::riffWave({testdata::fmtChunk(1, 8000, 16), testdata::chunk("data", pcm), info}),
       [] {
         bus::FileTags tags;
         tags.artist = "Artist";
         tags.trackNumber = 7;
         return tags;
       }()},
      {"INFO's size past the end",
       testdata::riffWave({testdata::fmtChunk(1, 8000, 16), testdata::chunk("LIST", text(std::string("INFOINAM\xff\0\0\0x", 13)))}),
       titled("x")},
      {"name after running status", named.smf(), titled("Late Name")},
      {"RMID", named.rmid(), titled("Late Name")},
      {"second track's name", secondTrack.smf(), {}},
      {"cut name", cut.smf(), {}},
      {"not a sound file", text("RIFF"), {}},
  };
  Scenario scenario;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bus::readFileTags(scenario.writeFile("f", c.bytes).string()), c.expected);
  }
}

}  // namespace
}  // namespace tl::test
