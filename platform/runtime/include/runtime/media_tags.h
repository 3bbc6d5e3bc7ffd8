// The tags of what the task's open sound device plays, as its decoder read them from the file,
// for the desktop's view of the player: MMSYSTEM answers, the desktop bus asks, and the start-up
// code connects the two, as for the timing (runtime/media_timing.h). The struct, cutTagText and
// trackNumberOf are header-only (inline), so that the decoder modules fill it in too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/media_limits.h"

namespace tl::runtime {

struct MediaTags {
  std::string title;
  std::string artist;
  std::string album;
  std::string albumArtist;
  std::string genre;
  int32_t trackNumber = 0;       // 0: none
  std::string picture;           // an embedded cover picture's bytes; empty when there is none
  std::string pictureExtension;  // its kind as a file-name extension (".jpg", ".png", ...)
  bool operator==(const MediaTags&) const = default;
};

// `text` cut to at most kMaxTagBytes, before the character that the limit falls into.
inline std::string cutTagText(std::string_view text) {
  if (text.size() <= kMaxTagBytes) return std::string(text);
  size_t end = kMaxTagBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

// "3" or "3/12": the leading number, 0 when there is none; its digits stop counting past 100000.
inline int32_t trackNumberOf(std::string_view text) {
  int32_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || number > 100000) break;
    number = number * 10 + (c - '0');
  }
  return number;
}
// Every text made valid UTF-8 (each bad sequence one U+FFFD) and cut as cutTagText cuts it; a
// picture beyond kMaxEmbeddedPictureBytes, or of no known kind, dropped.
MediaTags validTags(MediaTags tags);

// Unconnected, nothing is open and there are no tags.
void setMediaTagsSource(std::function<MediaTags()> source);
MediaTags currentMediaTags();

}  // namespace tl::runtime
