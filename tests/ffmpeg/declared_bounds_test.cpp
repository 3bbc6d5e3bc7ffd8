// Files whose headers declare numbers nobody plays (a bit flipped in a sample rate, a picture
// size, a frame rate, a channel count), played through the player: each is refused at the open
// with the device's message, at once, and nothing is held afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "ffmpeg/media_files.h"
#include "player/player_script.h"
#include "support/builders/bytes.h"
#include "support/scenario.h"

namespace tl::test {
namespace {

using Bytes = std::string;

Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void setLE32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
}
void setBE16(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = char(value >> 8);
  bytes[at + 1] = char(value);
}

// The offset of the data of the first chunk `id` of a RIFF file.
size_t chunkData(const Bytes& bytes, std::string_view id) {
  size_t at = bytes.find(id);
  EXPECT_NE(at, Bytes::npos) << id;
  return at == Bytes::npos ? 0 : at + 8;
}

// A Vorbis stream in Matroska at 44,100 Hz whose identification header has bit 27 of its rate
// flipped: 134,261,828 Hz.
bool makeVorbisAt134MHz(const fs::path& path) {
  if (!makeMediaFile({"vorbis", "", "-ar 44100 -c:a libvorbis -f matroska"}, path, 0.5)) return false;
  Bytes bytes = readBytes(path);
  const size_t header = bytes.find("\x01vorbis");
  if (header == Bytes::npos) return false;
  bytes[header + 12 + 3] ^= 0x08;  // version (4 bytes) and channels (1) after the 7-byte tag
  std::ofstream(path, std::ios::binary) << bytes;
  return true;
}

// A few MJPEG pictures of 64x48 in AVI, at 10 a second, then changed by `patch`.
bool makeMjpegClip(const fs::path& path, const std::function<void(Bytes&)>& patch) {
  std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=gray:s=64x48:r=10:d=0.5 -c:v mjpeg '" +
                        path.string() + "'";
  if (std::system(command.c_str()) != 0) return false;
  Bytes bytes = readBytes(path);
  patch(bytes);
  std::ofstream(path, std::ios::binary) << bytes;
  return true;
}

// Every header and every picture says 16000 x 16000.
void declare16000Square(Bytes& bytes) {
  const size_t main = chunkData(bytes, "avih");
  setLE32(bytes, main + 32, 16000);
  setLE32(bytes, main + 36, 16000);
  const size_t format = chunkData(bytes, "strf");
  setLE32(bytes, format + 4, 16000);
  setLE32(bytes, format + 8, 16000);
  for (size_t at = bytes.find("\xFF\xC0", bytes.find("movi")); at != Bytes::npos; at = bytes.find("\xFF\xC0", at + 2)) {
    setBE16(bytes, at + 5, 16000);
    setBE16(bytes, at + 7, 16000);
  }
}

// The stream header's scale (1) with bit 20 flipped: 10 pictures per 1,048,577 seconds.
void declareTwelveDays(Bytes& bytes) { setLE32(bytes, chunkData(bytes, "strh") + 20, 1048577); }

// Sun audio: 16-bit samples of silence.
bool makeAu(const fs::path& path, uint32_t rateHz, uint32_t channels) {
  testdata::Bytes bytes;
  testdata::putId(bytes, ".snd");
  const uint32_t dataBytes = 2 * channels * 441;
  for (uint32_t field : {24u, dataBytes, 3u, rateHz, channels}) testdata::putBE(bytes, field, 4);
  bytes.resize(bytes.size() + dataBytes);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

TEST(DeclaredBounds, FilesDeclaringNumbersBeyondTheBoundsAreRefusedAtOnceWithTheDevicesMessage) {
  struct Case {
    const char* name;
    const char* file;
    std::function<bool(const fs::path&)> make;
  } cases[] = {
      {"Vorbis in Matroska at 134,261,828 Hz", "flipped.mka", makeVorbisAt134MHz},
      {"MJPEG clip of 16000 x 16000", "huge.avi", [](const fs::path& p) { return makeMjpegClip(p, declare16000Square); }},
      {"MJPEG clip at 10 pictures per 1,048,577 s", "slow.avi",
       [](const fs::path& p) { return makeMjpegClip(p, declareTwelveDays); }},
      {"Sun audio at 134,261,828 Hz", "fast.au", [](const fs::path& p) { return makeAu(p, 134261828, 2); }},
      {"Sun audio of 200 channels", "wide.au", [](const fs::path& p) { return makeAu(p, 44100, 200); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    [&] {
      Scenario scenario;
      ASSERT_TRUE(c.make(scenario.drive() / c.file));
      const auto started = std::chrono::steady_clock::now();
      RunResult run = scenario.run(kSkipSplash + script::focus(IDC_FILENAME) + "type " + quoted(c.file) +
                                   "\nkey ENTER\n" + script::click(IDC_PLAY) + "wait 500\nresources\nsysmenu close\n");
      // Refused without setting anything up: far within the time a run takes to start at all
      // under a sanitizer (the faults took 30 s to minutes).
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      auto boxes = run.msgboxes();
      ASSERT_EQ(boxes.size(), 1u) << run.describe();
      EXPECT_EQ(boxes[0]["text"], "Cannot open MCI device");
      auto refused = run.first("mci-decode-error");
      ASSERT_TRUE(refused) << run.describe();
      EXPECT_NE(refused->dump().find("bounds"), std::string::npos) << refused->dump();
      auto held = run.last("resources");
      ASSERT_TRUE(held);
      EXPECT_EQ((*held)["mci_devices"], 0);
    }();
  }
}

}  // namespace
}  // namespace tl::test
