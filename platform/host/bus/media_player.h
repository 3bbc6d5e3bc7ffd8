// The player dialog as the desktop's media controls see it: its transport state and playing entry
// read from what the dialog shows, and each media command turned into the button of the dialog
// that does the same. Runs on the program's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media_state.h"
#include "user/inspect.h"

namespace tl::host::bus {

// The transport state of the player dialog `view` (template "Play"); `deviceOpen` tells whether a
// waveform or MCI device is open, so that Stop left enabled after a failed start reads Stopped.
// The track is filled in except for its host path, length and number.
PlayerState playerStateOf(const user::WindowView& view, bool deviceOpen);

// The control of the player dialog whose button does what `command` asks in `state`, or none when
// the command has nothing to do there. Stop is Clear (the dialog's own Stop only skips to the next
// entry, which is Next).
std::optional<int> controlFor(MediaCommand command, const PlayerState& state);

// Follows the player dialog for the bus: finds it, reads its state, presses its buttons.
class MediaPlayer {
 public:
  // A top-level window appeared; the player is the one made from the template "Play".
  void windowCreated(HWND hwnd);
  void windowDestroyed(HWND hwnd);
  // The dialog's state now (with the playing file's host path and length looked up once per entry).
  PlayerState read();
  // Presses the button for `command` and logs {"event":"mpris",...}; true when a button was pressed.
  bool perform(MediaCommand command);

 private:
  HWND findPlayer();
  void fillTrackDetails(PlayerState& state);

  HWND player_ = 0;
  std::vector<HWND> candidates_;
  std::optional<Track> lastTrack_;
  uint32_t tracksStarted_ = 0;
};

}  // namespace tl::host::bus
