/*
 * Reads the few tags a sound file carries that the decoders leave unread, and caches cover
 * pictures. readFileTags opens the file once and walks its RIFF chunks for a LIST INFO chunk. Only
 * if that finds nothing does it read the file whole, up to a cap, for the name meta event in the
 * first track of a bare or RIFF-wrapped MIDI file. Embedded pictures and pictures found beside the
 * file both go through cachePicture, which names each copy by a hash of its bytes, so one picture
 * is written once however often it recurs.
 */
#include "file_tags.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "base/regular_file.h"
#include "base/text.h"
#include "runtime/media_tags.h"

namespace tl::host::bus {
namespace {

namespace fs = std::filesystem;

// An INFO list larger than kMaxInfoList is skipped like any other chunk; kMaxMidiFile is the limit
// handed to readAll.
constexpr size_t kMaxInfoList = 1 << 20;
constexpr size_t kMaxMidiFile = 8 << 20;

// Example: bytes 10 00 00 00 give 16.
uint32_t littleEndian(const unsigned char* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The caller must ensure that at + 4 <= bytes.size(). Example: 00 00 00 06, an MThd length, gives
// 6.
uint32_t bigEndian(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | uint8_t(bytes[at + i]);
  return value;
}

// A tag's text up to its first NUL, made valid UTF-8 (INFO strings are often Latin-1) and cut.
std::string tagText(std::string_view bytes) {
  return runtime::cutTagText(base::validUtf8Of(bytes.substr(0, bytes.find('\0'))));
}

// pread leaves the file offset alone, and a short read counts as failure.
bool readAt(const base::RegularFile& file, int64_t offset, void* into, size_t size) {
  return offset >= 0 && pread(file.fd(), into, size, offset) == ssize_t(size);
}

// The LIST INFO chunk of a RIFF WAVE file: INAM title, IART artist, IPRD album, IGNR genre, ITRK
// (or IPRT) track number.
void readWaveInfo(const base::RegularFile& file, FileTags& tags) {
  unsigned char header[12];
  if (!readAt(file, 0, header, sizeof header) || std::string_view((char*)header, 4) != "RIFF" ||
      std::string_view((char*)header + 8, 4) != "WAVE")
    return;
  // The RIFF size counts from byte 8. Clipping to the real file size stops a false header from
  // driving reads past the end.
  const int64_t end = std::min<int64_t>(file.size(), 8 + int64_t(littleEndian(header + 4)));
  for (int64_t at = 12; at + 8 <= end;) {
    unsigned char chunk[12];
    if (!readAt(file, at, chunk, 8)) return;
    const int64_t size = littleEndian(chunk + 4);
    // The size must cover at least the four-byte "INFO" form type read just after the chunk
    // header.
    if (std::string_view((char*)chunk, 4) == "LIST" && size >= 4 && size <= int64_t(kMaxInfoList) &&
        readAt(file, at + 8, chunk + 8, 4) && std::string_view((char*)chunk + 8, 4) == "INFO") {
      std::string list(size_t(size - 4), '\0');
      if (!readAt(file, at + 12, list.data(), list.size())) return;
      for (size_t item = 0; item + 8 <= list.size();) {
        const std::string_view id(list.data() + item, 4);
        // An item claiming more than the list holds is cut to what remains. With 20 bytes left
        // after its header, a claimed 1000 becomes 20.
        const size_t length = std::min<size_t>(littleEndian((const unsigned char*)list.data() + item + 4),
                                               list.size() - item - 8);
        const std::string text = tagText(std::string_view(list).substr(item + 8, length));
        if (id == "INAM") tags.title = text;
        if (id == "IART") tags.artist = text;
        if (id == "IPRD") tags.album = text;
        if (id == "IGNR") tags.genre = text;
        if (id == "ITRK" || id == "IPRT") tags.trackNumber = runtime::trackNumberOf(text);
        // Odd-length items carry a pad byte, so a length of 5 moves on by 8 + 5 + 1 = 14.
        item += 8 + length + (length & 1);
      }
      // Only the first INFO list is read.
      return;
    }
    // Chunks are padded the same way as items.
    at += 8 + size + (size & 1);
  }
}

// The length of a MIDI variable-length quantity at `at`, advancing it; none past `end`.
std::optional<uint32_t> varLength(std::string_view bytes, size_t& at, size_t end) {
  uint32_t value = 0;
  for (int i = 0; i < 4 && at < end; ++i) {
    const uint8_t byte = uint8_t(bytes[at++]);
    value = value << 7 | (byte & 0x7F);
    if (!(byte & 0x80)) return value;
  }
  return std::nullopt;
}

// The first Sequence/Track Name meta event (FF 03) of a Standard MIDI File's first track, as
// the title (an RMID file's data chunk holds the same).
void readMidiTrackName(const base::RegularFile& file, FileTags& tags) {
  // Only a file that starts as one is read whole.
  char start[12];
  // The cheap 12-byte check keeps other kinds of file from being read whole.
  if (!readAt(file, 0, start, sizeof start) ||
      !(std::string_view(start, 4) == "MThd" || std::string_view(start + 8, 4) == "RMID"))
    return;
  std::string bytes;
  if (file.readAll(bytes, kMaxMidiFile) != base::FileProblem::None) return;
  size_t header = 0;
  // An RMID file has RIFF, its size, RMID, "data" and the data size in front, 20 bytes, before its
  // MThd.
  if (bytes.starts_with("RIFF") && bytes.size() >= 20 && bytes.compare(8, 4, "RMID") == 0) header = 20;
  // 14 is the 8-byte chunk header plus the 6 bytes of MThd data.
  if (bytes.size() < header + 14 || bytes.compare(header, 4, "MThd") != 0) return;
  // Skips the header chunk by its declared length, so any length is accepted, not only 6.
  size_t at = header + 8 + bigEndian(bytes, header + 4);
  if (at + 8 > bytes.size() || bytes.compare(at, 4, "MTrk") != 0) return;
  const size_t end = std::min<size_t>(bytes.size(), at + 8 + bigEndian(bytes, at + 4));
  at += 8;
  uint8_t running = 0;
  while (at < end) {
    // Every event begins with a delta time; the status byte is then read only if one remains.
    if (!varLength(bytes, at, end) || at >= end) return;
    uint8_t status = uint8_t(bytes[at]);
    // A data byte in place of a status reuses the last channel status; before any channel status
    // the track cannot be parsed.
    if (status & 0x80) {
      ++at;
    } else if (!running) {
      return;
    } else {
      status = running;
    }
    if (status == 0xFF) {
      if (at >= end) return;
      const uint8_t type = uint8_t(bytes[at++]);
      const std::optional<uint32_t> length = varLength(bytes, at, end);
      // A length that runs past the track ends the search, as does the End of Track event (2F).
      if (!length || *length > end - at || type == 0x2F) return;
      if (type == 0x03) {
        tags.title = tagText(std::string_view(bytes).substr(at, *length));
        return;
      }
      at += *length;
    } else if (status == 0xF0 || status == 0xF7) {
      const std::optional<uint32_t> length = varLength(bytes, at, end);
      if (!length) return;
      at += *length;
    } else {
      // Only channel messages set the running status. Program change (C0) and channel pressure
      // (D0) take one data byte; the other channel messages take two.
      running = status;
      const uint8_t kind = status & 0xF0;
      at += kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    }
  }
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// FNV-1a over the picture's bytes: the same picture beside many files is cached once.
std::string hashOf(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : bytes) hash = (hash ^ uint8_t(c)) * 0x100000001b3ull;
  char text[17];
  // 16 hex digits plus the terminating NUL.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

FileTags readFileTags(const std::string& hostPath) {
  FileTags tags;
  base::RegularFile file = base::RegularFile::open(hostPath);
  if (!file.valid()) return tags;
  readWaveInfo(file, tags);
  // Compares every field, so a WAVE file with any INFO tag never gets the MIDI track-name read.
  if (tags == FileTags{}) readMidiTrackName(file, tags);
  return tags;
}

std::string artCacheDir() {
  // An empty variable counts as unset.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) return fs::path(cache) / "tonlark" / "art";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".cache" / "tonlark" / "art";
  return "";
}

std::string cachedCoverArt(const std::string& hostPath, const std::string& cacheDir) {
  if (cacheDir.empty()) return "";
  // The preferred names first, whatever their case on disk.
  static constexpr std::array<const char*, 4> kNames = {"cover.jpg", "cover.png", "folder.jpg", "folder.png"};
  std::error_code error;
  std::optional<fs::path> found;
  size_t rank = kNames.size();
  // The error_code overload leaves an unreadable directory with no entries instead of throwing.
  // Only names ranked before the best so far are tested, so the earliest name in kNames wins
  // whatever order the directory lists. Example: folder.png, then Cover.JPG, ends with rank 0.
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(hostPath).parent_path(), error)) {
    const std::string name = lowerCase(entry.path().filename().string());
    for (size_t i = 0; i < rank; ++i) {
      if (name == kNames[i]) {
        found = entry.path();
        rank = i;
      }
    }
  }
  std::string bytes;
  if (!found || base::readRegularFile(*found, bytes, runtime::kMaxEmbeddedPictureBytes) != base::FileProblem::None)
    return "";
  // The extension is lowercased, so ".JPG" becomes ".jpg" in the cached name.
  return cachePicture(bytes, lowerCase(found->extension().string()), cacheDir);
}

std::string cachePicture(std::string_view bytes, const std::string& extension, const std::string& cacheDir) {
  if (bytes.empty() || cacheDir.empty()) return "";
  std::error_code error;
  const fs::path cached = fs::path(cacheDir) / (hashOf(bytes) + extension);
  // An existing copy is reused without being rewritten. An error while checking counts as absent,
  // and the write is simply attempted.
  if (!fs::exists(cached, error)) {
    // Written beside its final name and renamed, so that a reader never sees half a picture.
    fs::create_directories(cacheDir, error);
    // The process ID keeps two processes caching the same picture from writing one partial file.
    const fs::path partial = cached.string() + ".part" + std::to_string(getpid());
    std::ofstream out(partial, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    // The comma operator runs the rename and then tests its error, so a failed write or rename
    // removes the partial file and yields no path.
    if (!out || (fs::rename(partial, cached, error), error)) {
      fs::remove(partial, error);
      return "";
    }
  }
  return cached.string();
}

}  // namespace tl::host::bus
