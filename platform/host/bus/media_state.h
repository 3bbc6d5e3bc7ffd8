// The player as the desktop's media controls see it: its commands and its transport state, shared
// by the program's side of the desktop bus and the bus module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "file_tags.h"

namespace tl::host::bus {

// SetLoop, SetShuffle and SetVolume come from writing LoopStatus, Shuffle and Volume; the request
// carries the value. Seek and SetPosition carry their microseconds (and SetPosition its track).
enum class MediaCommand { Play, Pause, PlayPause, Stop, Next, SetLoop, SetShuffle, SetVolume, Seek, SetPosition };
enum class PlaybackStatus { Stopped, Playing, Paused };

const char* commandName(MediaCommand command);
// The object path that names the track numbered `number` (mpris:trackid).
std::string trackObjectPath(uint32_t number);
const char* statusName(PlaybackStatus status);

struct Track {
  std::string dosPath;   // as the status line shows it, made valid UTF-8
  std::string hostPath;  // the host file it names, as bytes; empty when it names none
  std::string title;     // the file's name, made valid UTF-8
  std::optional<int64_t> lengthUs;
  FileTags tags;        // the file's own tags; its title, when it has one, is shown instead of `title`
  std::string artPath;  // a cached copy of the file's cover picture; empty when it has none
  uint32_t number = 0;  // counts the entries started, for the track's object path
  bool operator==(const Track&) const = default;
};

struct PlayerState {
  PlaybackStatus status = PlaybackStatus::Stopped;
  std::optional<Track> track;
  bool canPlay = false;
  bool canPause = false;
  bool canGoNext = false;
  bool loop = false;     // the Loop box: the queue starts over at its end
  bool shuffle = false;  // the Random box
  double volume = 1.0;   // the gain of the output, 0 to 1
  bool canSeek = false;  // the open device can move its play
  bool operator==(const PlayerState&) const = default;
};

}  // namespace tl::host::bus
