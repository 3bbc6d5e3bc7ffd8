// The player dialog as the desktop's media controls see it: its transport state and playing entry
// read from what the dialog shows, and each media command turned into the button of the dialog
// that does the same. Which dialog and which controls, the program's resources say. Runs on the
// program's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel/resources.h"
#include "media_state.h"
#include "user/inspect.h"

namespace tl::host::bus {

// The player's dialog template and the controls of its transport, as the program's resource of
// type MEDIACONTROLS gives them: named after the template, it pairs each part's name with its
// control ("status", id, "queue", id, ...).
struct PlayerControls {
  std::string templateName;
  int status = 0;  // a static showing the playing entry's DOS path
  int queue = 0;   // a list box of the entries still to play
  int play = 0;    // starts the queue
  int pause = 0;   // enabled while an entry plays
  int resume = 0;  // "continue": enabled while paused
  int next = 0;    // ends the playing entry and goes on with the queue; enabled while one plays
  int stop = 0;    // ends the play and empties the queue
  int loop = 0;    // optional: a check box that starts the queue over at its end
  int shuffle = 0;  // optional: a check box that plays the queue in random order
  bool operator==(const PlayerControls&) const = default;
};

inline constexpr const char* kMediaControlsType = "MEDIACONTROLS";

// The controls a MEDIACONTROLS resource names; none, with why in `why`, when a part is missing,
// unknown or named twice, or a name is not followed by its control's ID. "loop" and "shuffle" may
// be left out.
std::optional<PlayerControls> readPlayerControls(const res::DataResource& resource, std::string& why);
// The controls of the program's one MEDIACONTROLS resource, as readPlayerControls reads them.
std::optional<PlayerControls> playerControlsFromResources(std::string& why);

// The transport state of the player dialog `view`; `deviceOpen` tells whether a waveform or MCI
// device is open, so that the next-control left enabled after a failed start reads Stopped. The
// track is filled in except for its host path, length and number.
PlayerState playerStateOf(const PlayerControls& controls, const user::WindowView& view, bool deviceOpen);

// The control of the player dialog whose button does what `command` asks in `state`, or none when
// the command has nothing to do there; `on` is the value SetLoop and SetShuffle ask for.
std::optional<int> controlFor(const PlayerControls& controls, MediaCommand command, const PlayerState& state,
                              bool on = false);

// What became of a media request.
struct Outcome {
  bool pressed = false;  // a control was pressed
  std::string refusal;   // not empty: the player cannot take requests now, and why
  std::optional<int64_t> seekedUs;  // a seek moved the play here
};

// Follows the player dialog for the bus: finds it, reads its state, presses its buttons.
class MediaPlayer {
 public:
  explicit MediaPlayer(PlayerControls controls) : controls_(std::move(controls)) {}

  // A top-level window appeared; the player is the one made from the controls' template.
  void windowCreated(HWND hwnd);
  void windowDestroyed(HWND hwnd);
  // The dialog's state now (with the playing file's host path and its device's length looked up
  // once per entry).
  PlayerState read();
  // Presses the control for `command` and logs {"event":"mpris",...}. A player waiting for the
  // answer to a message box (or another modal window of its own) refuses every request but the
  // volume, which only sets the output's gain. `value` is as a Request carries it.
  Outcome perform(MediaCommand command, double value = 0);
  // Seek (by an offset) or SetPosition (to a position of the track `trackId`) moves the open
  // device's play, as MPRIS means them: a position before the start is the start; a Seek past the
  // end ends the play there; a SetPosition outside the track, or for another track, does nothing.
  // Logs {"event":"mpris",...}. The play's mode, notification and the queue stay as they are.
  Outcome seek(MediaCommand command, int64_t microseconds, const std::string& trackId);
  // The open device's position while a track is current.
  std::optional<int64_t> positionUs();

 private:
  HWND findPlayer();
  // The title of a dialog or message box open beside the player, quoted; empty when none is.
  std::string openModalBox();
  void fillTrackDetails(PlayerState& state);

  const PlayerControls controls_;
  HWND player_ = 0;
  std::vector<HWND> candidates_;
  std::optional<Track> lastTrack_;
  std::string lastPath_;  // the status line that lastTrack_ was read from, as its bytes
  uint32_t tracksStarted_ = 0;
  double volume_ = 1.0;
};

}  // namespace tl::host::bus
