// The player as the desktop's media controls see it: its commands and its transport state, shared
// by the program's side of the desktop bus and the bus module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tl::host::bus {

enum class MediaCommand { Play, Pause, PlayPause, Stop, Next };
enum class PlaybackStatus { Stopped, Playing, Paused };

const char* commandName(MediaCommand command);
const char* statusName(PlaybackStatus status);

struct Track {
  std::string dosPath;   // as the status line shows it
  std::string hostPath;  // the host file it names; empty when it names none
  std::string title;     // the file's name
  std::optional<int64_t> lengthUs;
  uint32_t number = 0;  // counts the entries started, for the track's object path
  bool operator==(const Track&) const = default;
};

struct PlayerState {
  PlaybackStatus status = PlaybackStatus::Stopped;
  std::optional<Track> track;
  bool canPlay = false;
  bool canPause = false;
  bool canGoNext = false;
  bool operator==(const PlayerState&) const = default;
};

}  // namespace tl::host::bus
