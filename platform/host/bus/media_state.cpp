/*
 * Turns the bus module's media commands and playback states into the names the desktop bus uses
 * for them, and a track's number into its object path. SetLoop, SetShuffle and SetVolume take the
 * names of the properties whose writes produce them.
 */
#include "media_state.h"

namespace tl::host::bus {

const char* commandName(MediaCommand command) {
  switch (command) {
    case MediaCommand::Play:
      return "Play";
    case MediaCommand::Pause:
      return "Pause";
    case MediaCommand::PlayPause:
      return "PlayPause";
    case MediaCommand::Stop:
      return "Stop";
    case MediaCommand::Next:
      return "Next";
    case MediaCommand::SetLoop:
      return "LoopStatus";
    case MediaCommand::SetShuffle:
      return "Shuffle";
    case MediaCommand::SetVolume:
      return "Volume";
    case MediaCommand::Seek:
      return "Seek";
    case MediaCommand::SetPosition:
      return "SetPosition";
  }
  // Reached only for a value outside the named cases, which then gets the empty name.
  return "";
}

// Example: number 7 gives /org/tonlark/track/7.
std::string trackObjectPath(uint32_t number) { return "/org/tonlark/track/" + std::to_string(number); }

const char* statusName(PlaybackStatus status) {
  switch (status) {
    case PlaybackStatus::Stopped:
      return "Stopped";
    case PlaybackStatus::Playing:
      return "Playing";
    case PlaybackStatus::Paused:
      return "Paused";
  }
  return "";
}

}  // namespace tl::host::bus
