/*
 * Reads a Standard MIDI File, bare or wrapped in a RIFF RMID form, and builds a MidiImage with its
 * bytes, format, track count, division, the longest track's length in ticks and a tempo map.
 * loadMidiFile reads the file under the size cap and hands the bytes to parseMidiImage. That
 * function unwraps RMID first, then checks the MThd header, then walks each MTrk chunk with
 * TrackWalker. All tracks' Set Tempo events gather in one vector for TempoMap, and any problem
 * returns a MidiFileError rather than a partial image.
 */
#include "host/midi/midi_file.h"

#include "base/regular_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

namespace tl::host::midi {
namespace {

// MIDI chunk sizes and header fields are big-endian: 00 00 00 06 gives 6. The caller must already
// know that four bytes are there.
uint32_t bigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t bigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
// RIFF sizes are little-endian: 06 00 00 00 gives 6.
uint32_t littleEndian32(const uint8_t* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
// Yields false, rather than reading past the end, when fewer than four bytes remain at `at`.
bool hasId(std::span<const uint8_t> bytes, size_t at, const char* id) {
  return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, id, 4) == 0;
}

// The contents of the "data" chunk of a RIFF RMID form, or nullopt when there is none whole.
std::optional<std::vector<uint8_t>> unwrapRmid(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 12 || !hasId(bytes, 8, "RMID")) return std::nullopt;
  // The RIFF size counts the bytes after its 8-byte header, and `end` is clipped to the bytes
  // held. A size of 100 in a 90-byte buffer gives min(90, 108) = 90.
  size_t end = std::min<size_t>(bytes.size(), size_t(littleEndian32(bytes.data() + 4)) + 8);
  size_t at = 12;
  while (at + 8 <= end) {
    size_t size = littleEndian32(bytes.data() + at + 4);
    // Written as a subtraction so a huge size cannot wrap around; the loop condition keeps end -
    // at - 8 from going negative.
    if (size > end - at - 8) return std::nullopt;
    if (hasId(bytes, at, "data")) return std::vector<uint8_t>(bytes.begin() + at + 8, bytes.begin() + at + 8 + size);
    at += 8 + size + (size & 1);  // RIFF chunks are padded to an even size
  }
  return std::nullopt;
}

// Walks the events of one track body; false when an event runs past the end or is not allowed in a file.
class TrackWalker {
 public:
  // body_ views the caller's bytes, which must outlive the walker.
  explicit TrackWalker(std::span<const uint8_t> body) : body_(body) {}

  // Adds the track's Set Tempo events to `tempo`.
  bool walk(uint64_t& ticks, std::vector<TempoMap::Change>& tempo) {
    // The last channel status, or 0 when there is none. SysEx clears it and meta events leave it
    // as it is.
    uint8_t running = 0;
    while (pos_ < body_.size()) {
      uint32_t delta;
      if (!readVarLength(delta)) return false;
      ticks += delta;
      uint8_t status;
      if (!readByte(status)) return false;
      if (status < 0x80) {  // running status: this byte is the first data byte
        if (running == 0) return false;
        // Steps back so the byte is read again as data under the running status.
        --pos_;
        status = running;
      }
      if (status < 0xF0) {
        running = status;
        // Program Change (0xCn) and Channel Pressure (0xDn) carry one data byte and the other
        // channel messages carry two. So 0xC5 skips 1 byte and 0x93 skips 2.
        size_t dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        if (!skip(dataBytes)) return false;
      } else if (status == 0xF0 || status == 0xF7) {
        // A data byte right after SysEx has no status to run on, so it is rejected.
        running = 0;
        uint32_t length;
        if (!readVarLength(length) || !skip(length)) return false;
      } else if (status == 0xFF) {
        uint8_t type;
        uint32_t length;
        if (!readByte(type) || !readVarLength(length)) return false;
        // Set Tempo carries three bytes of microseconds per quarter note, so 07 A1 20 gives
        // 500000. It is recorded only when its tick fits in 32 bits.
        if (type == 0x51 && length == 3 && body_.size() - pos_ >= 3 && ticks <= std::numeric_limits<uint32_t>::max()) {
          const uint8_t* p = body_.data() + pos_;
          tempo.push_back({uint32_t(ticks), uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]});
        }
        if (!skip(length)) return false;
        // Any bytes left in the chunk after end-of-track are ignored.
        if (type == 0x2F) return true;  // end of track
      } else {
        return false;  // system common and real-time messages have no place in a file
      }
    }
    return true;  // a track without its end-of-track event still plays
  }

 private:
  bool readByte(uint8_t& value) {
    if (pos_ >= body_.size()) return false;
    value = body_[pos_++];
    return true;
  }
  // Seven bits per byte, with the high bit set on every byte but the last, so 81 00 gives 128. A
  // fifth byte is never read, and four continued bytes count as damage.
  bool readVarLength(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t byte;
      if (!readByte(byte)) return false;
      value = value << 7 | (byte & 0x7F);
      if (!(byte & 0x80)) return true;
    }
    return false;
  }
  bool skip(size_t count) {
    // Compared against the bytes left, so a huge count cannot wrap pos_.
    if (count > body_.size() - pos_) return false;
    pos_ += count;
    return true;
  }

  std::span<const uint8_t> body_;
  size_t pos_ = 0;
};

}  // namespace

std::variant<MidiImage, MidiFileError> parseMidiImage(std::vector<uint8_t> bytes) {
  // The cap is checked before the RMID unwrap, so it also covers the RIFF wrapping.
  if (bytes.size() > kMaxMidiFileBytes) return MidiFileError::TooLarge;
  if (hasId(bytes, 0, "RIFF")) {
    auto data = unwrapRmid(bytes);
    if (!data) return MidiFileError::NotMidi;
    bytes = std::move(*data);
  }
  if (!hasId(bytes, 0, "MThd")) return MidiFileError::NotMidi;
  // 14 bytes is the 8-byte chunk header plus the smallest 6-byte header body.
  if (bytes.size() < 14) return MidiFileError::Damaged;
  uint32_t headerSize = bigEndian32(bytes.data() + 4);
  // A header longer than 6 bytes is accepted, and its extra bytes are skipped through `at`.
  if (headerSize < 6 || headerSize > bytes.size() - 8) return MidiFileError::Damaged;

  MidiImage image;
  image.format = bigEndian16(bytes.data() + 8);
  image.tracks = bigEndian16(bytes.data() + 10);
  uint16_t division = bigEndian16(bytes.data() + 12);
  // Format 2 is not played. Division with bit 15 set is SMPTE timing, which is not played either.
  if (image.format > 1 || (division & 0x8000)) return MidiFileError::Unsupported;
  if (division == 0 || image.tracks == 0 || (image.format == 0 && image.tracks != 1)) return MidiFileError::Damaged;
  image.division = division;

  size_t at = 8 + headerSize;
  int tracksFound = 0;
  uint64_t longest = 0;
  std::vector<TempoMap::Change> tempo;
  // Only MTrk chunks count toward the declared number. Bytes after the last counted track are
  // never looked at.
  while (tracksFound < image.tracks) {
    if (at + 8 > bytes.size()) return MidiFileError::Damaged;
    size_t size = bigEndian32(bytes.data() + at + 4);
    if (size > bytes.size() - at - 8) return MidiFileError::Damaged;
    if (hasId(bytes, at, "MTrk")) {  // chunks of other types are skipped, as readers must
      uint64_t ticks = 0;
      // Tempo events from every track are appended in track order, and ticks count from 0 for each
      // track.
      if (!TrackWalker({bytes.data() + at + 8, size}).walk(ticks, tempo)) return MidiFileError::Damaged;
      longest = std::max(longest, ticks);
      ++tracksFound;
    }
    at += 8 + size;
  }
  // A length past INT32_MAX ticks is refused even though totalTicks is unsigned.
  if (longest > uint64_t(std::numeric_limits<int32_t>::max())) return MidiFileError::Damaged;
  image.totalTicks = uint32_t(longest);
  image.tempo = TempoMap(image.division, std::move(tempo));
  // The image keeps the bare SMF bytes, because the RMID wrapper was already stripped.
  image.smf = std::move(bytes);
  return image;
}

std::variant<MidiImage, MidiFileError> loadMidiFile(const std::string& hostPath) {
  std::string text;
  // The same byte cap as parsing. TooLarge keeps its meaning, and every other file problem becomes
  // Unreadable.
  switch (base::readRegularFile(hostPath, text, kMaxMidiFileBytes)) {
    case base::FileProblem::None:
      break;
    case base::FileProblem::TooLarge:
      return MidiFileError::TooLarge;
    default:
      return MidiFileError::Unreadable;
  }
  return parseMidiImage(std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace tl::host::midi
