// The tags read from the file itself: where the reader must walk a RIFF list or a MIDI track.
#include <gtest/gtest.h>

#include "host/bus/file_tags.h"
#include "runtime/media_tags.h"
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

// What a decoder hands over is made valid before it is cut, and cut before a character.
TEST(FileTags, DecodedTagsAreMadeValidAndCutAtACharacter) {
  const size_t limit = runtime::kMaxTagBytes;
  const std::string a(limit - 1, 'a');
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"short Latin-1", "Caf\xe9", "Caf\xef\xbf\xbd"},
      {"long", std::string(limit + 500, 'x'), std::string(limit, 'x')},
      {"a character across the limit", a + "\xc3\xa9", a},
      {"a character ending at the limit", a.substr(1) + "\xc3\xa9", a.substr(1) + "\xc3\xa9"},
      {"mended bytes across the limit", a.substr(1) + "\xff\xff", a.substr(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runtime::MediaTags tags;
    tags.title = tags.album = c.text;
    runtime::MediaTags valid = runtime::validTags(tags);
    EXPECT_EQ(valid.title, c.expected);
    EXPECT_EQ(valid.album, c.expected);
  }
  runtime::MediaTags pictured;
  pictured.picture = std::string(runtime::kMaxEmbeddedPictureBytes + 1, 'p');
  pictured.pictureExtension = ".png";
  pictured.trackNumber = -3;
  EXPECT_EQ(runtime::validTags(pictured), runtime::MediaTags{}) << "too large a picture and a negative number go";
  pictured.picture = "picture";
  pictured.pictureExtension.clear();
  EXPECT_EQ(runtime::validTags(pictured).picture, "") << "a picture of no known kind goes";
  EXPECT_EQ(runtime::trackNumberOf("12/14"), 12);
  EXPECT_EQ(runtime::trackNumberOf("99999999999"), 999999) << "no overflow";
}

}  // namespace
}  // namespace tl::test
