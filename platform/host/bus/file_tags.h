// The tags a sound file carries about itself, read for the desktop's view of the playing entry:
// a WAVE file's RIFF INFO list and a MIDI file's first track name, and a cover picture kept
// beside the file (the decoders read the tags of the other kinds). Every string comes back valid
// UTF-8, cut to runtime::kMaxTagBytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tl::host::bus {

struct FileTags {
  std::string title;
  std::string artist;
  std::string album;
  std::string albumArtist;
  std::string genre;
  int32_t trackNumber = 0;  // 0: none
  bool operator==(const FileTags&) const = default;
};

// The tags of the file at `hostPath`, empty where it has none or is of no kind read here.
FileTags readFileTags(const std::string& hostPath);

// The cover picture beside `hostPath` (cover.jpg, cover.png, folder.jpg or folder.png, in any
// case), copied once into `cacheDir` as cachePicture does: the copy's path, or empty when there is
// none or it cannot be copied.
std::string cachedCoverArt(const std::string& hostPath, const std::string& cacheDir);
// The picture `bytes` written once into `cacheDir`/<hash of its bytes><extension> (".jpg"): the
// copy's path, or empty when `bytes` is empty or it cannot be written.
std::string cachePicture(std::string_view bytes, const std::string& extension, const std::string& cacheDir);
// $XDG_CACHE_HOME/tonlark/art, or ~/.cache/tonlark/art; empty when neither variable is set.
std::string artCacheDir();

}  // namespace tl::host::bus
