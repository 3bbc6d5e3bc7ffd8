/*
 * Drives the player's own dialog from desktop media requests. The transport's control IDs come
 * from a single data resource that names each part. MediaPlayer follows the windows created, finds
 * the dialog by template name and reads its controls to derive the playback status, the allowed
 * commands and the current entry. The entry's host path, tags, length and picture are gathered
 * once per path. Commands become a press or click on the control that controlFor picks, refused
 * while a modal box is open. Volume and seeking go to the media runtime directly, and each request
 * is logged as one event.
 */
#include "media_player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>

#include "base/text.h"
#include "file_tags.h"
#include "kernel/dos_path.h"
#include "kernel/resources.h"
#include "runtime/event_log.h"
#include "runtime/media_tags.h"
#include "runtime/media_timing.h"
#include "runtime/task_resources.h"
#include "user/input.h"

namespace tl::host::bus {
namespace {

// Linear search by ID; null when the window has no such control.
const user::ControlView* findControl(const user::WindowView& view, int id) {
  auto it = std::find_if(view.controls.begin(), view.controls.end(),
                         [id](const user::ControlView& control) { return control.id == id; });
  return it == view.controls.end() ? nullptr : &*it;
}

bool usable(const user::WindowView& view, int id) {
  const user::ControlView* control = findControl(view, id);
  return control && control->enabled && control->visible;
}

// The name of a DOS path: what follows its last backslash or colon.
std::string fileNameOf(const std::string& dosPath) {
  // Forward slashes cut too.
  size_t cut = dosPath.find_last_of("\\/:");
  return cut == std::string::npos ? dosPath : dosPath.substr(cut + 1);
}

// Each part of the transport by the name the resource gives it.
struct Part {
  const char* name;
  // A pointer to member lets one table both match names and fill the struct.
  int PlayerControls::*control;
  // A missing optional part keeps the ID that PlayerControls gives it; checked and controlFor
  // treat an ID of 0 as no control.
  bool optional = false;
};
constexpr Part kParts[] = {
    {"status", &PlayerControls::status},
    {"queue", &PlayerControls::queue},
    {"play", &PlayerControls::play},
    {"pause", &PlayerControls::pause},
    {"continue", &PlayerControls::resume},
    {"next", &PlayerControls::next},
    {"stop", &PlayerControls::stop},
    {"loop", &PlayerControls::loop, true},
    {"shuffle", &PlayerControls::shuffle, true},
};

// The decoder's tags where it read them, else the file's.
FileTags withDecodedTags(FileTags tags, const runtime::MediaTags& decoded) {
  // Each pair points at a FileTags field and the matching decoded string; a non-empty decoded
  // value wins.
  for (auto [own, read] : {std::pair{&FileTags::title, &decoded.title},
                           {&FileTags::artist, &decoded.artist},
                           {&FileTags::album, &decoded.album},
                           {&FileTags::albumArtist, &decoded.albumArtist},
                           {&FileTags::genre, &decoded.genre}})
    if (!read->empty()) tags.*own = *read;
  if (decoded.trackNumber > 0) tags.trackNumber = decoded.trackNumber;
  return tags;
}

bool checked(const user::WindowView& view, int id) {
  const user::ControlView* control = id ? findControl(view, id) : nullptr;
  return control && control->checked != 0;
}

}  // namespace

// The values alternate a part's name (a string) and its ID (an integer), as in "play", 101,
// "stop", 102. An odd count, an unknown or repeated name, or a missing required part fails with
// `why` set.
std::optional<PlayerControls> readPlayerControls(const res::DataResource& resource, std::string& why) {
  PlayerControls controls;
  controls.templateName = resource.name;
  std::vector<std::string> named;
  const std::vector<res::DataValue>& values = resource.values;
  for (size_t i = 0; i < values.size(); i += 2) {
    const std::string* name = std::get_if<std::string>(&values[i]);
    const int64_t* id = i + 1 < values.size() ? std::get_if<int64_t>(&values[i + 1]) : nullptr;
    if (!name || !id) {
      why = "a part's name and its control ID are expected in pairs";
      return std::nullopt;
    }
    auto part = std::find_if(std::begin(kParts), std::end(kParts), [name](const Part& p) { return *name == p.name; });
    if (part == std::end(kParts) || std::count(named.begin(), named.end(), *name)) {
      why = "\"" + *name + "\" is no part of the transport, or named twice";
      return std::nullopt;
    }
    controls.*(part->control) = int(*id);
    named.push_back(*name);
  }
  for (const Part& part : kParts) {
    if (!part.optional && std::count(named.begin(), named.end(), part.name) == 0) {
      why = std::string("no control for \"") + part.name + "\"";
      return std::nullopt;
    }
  }
  return controls;
}

std::optional<PlayerControls> playerControlsFromResources(std::string& why) {
  // Exactly one such resource is accepted, since zero or several leave no single transport to use.
  std::vector<const res::DataResource*> found = res::findDataResources(kMediaControlsType);
  if (found.size() != 1) {
    why = std::string("the resources hold ") + std::to_string(found.size()) + " " + kMediaControlsType +
          " where one is needed";
    return std::nullopt;
  }
  std::optional<PlayerControls> controls = readPlayerControls(*found.front(), why);
  if (!controls) why = std::string(kMediaControlsType) + " " + found.front()->name + ": " + why;
  return controls;
}

PlayerState playerStateOf(const PlayerControls& controls, const user::WindowView& view, bool deviceOpen) {
  PlayerState state;
  const bool queued = [&] {
    const user::ControlView* queue = findControl(view, controls.queue);
    return queue && !queue->items.empty();
  }();
  // A usable Next with an open device means an entry is playing; a usable Continue then marks it
  // Paused. The status control's text is taken as the entry's DOS path.
  if (usable(view, controls.next) && deviceOpen) {
    state.status = usable(view, controls.resume) ? PlaybackStatus::Paused : PlaybackStatus::Playing;
    if (const user::ControlView* status = findControl(view, controls.status)) {
      Track track;
      track.dosPath = status->text;
      track.title = fileNameOf(status->text);
      state.track = track;
    }
  }
  state.loop = checked(view, controls.loop);
  state.shuffle = checked(view, controls.shuffle);
  // A disabled window returns before any can… flag is set, so no command is offered while it is
  // disabled.
  if (!view.enabled) return state;
  // As MPRIS means them: Play (and PlayPause) can do something whenever an entry is current or
  // queued; Pause whenever one is current.
  switch (state.status) {
    case PlaybackStatus::Stopped:
      state.canPlay = queued && usable(view, controls.play);
      break;
    case PlaybackStatus::Playing:
      state.canPlay = true;
      state.canPause = usable(view, controls.pause);
      state.canGoNext = queued;
      break;
    case PlaybackStatus::Paused:
      state.canPlay = usable(view, controls.resume);
      state.canPause = state.canPlay;
      state.canGoNext = queued;
      break;
  }
  return state;
}

// The ID to press for `command` in `state`, or nothing when the press would change nothing.
std::optional<int> controlFor(const PlayerControls& controls, MediaCommand command, const PlayerState& state, bool on) {
  const PlaybackStatus status = state.status;
  switch (command) {
    case MediaCommand::Play:
      // Play with nothing queued would only say "No filename specified.": a remote request does nothing.
      if (status == PlaybackStatus::Stopped) return state.canPlay ? std::optional<int>(controls.play) : std::nullopt;
      if (status == PlaybackStatus::Paused) return controls.resume;
      return std::nullopt;
    case MediaCommand::Pause:
      if (status == PlaybackStatus::Playing) return controls.pause;
      return std::nullopt;
    case MediaCommand::PlayPause:
      if (status == PlaybackStatus::Playing) return controls.pause;
      // When not playing, PlayPause acts as Play on the same state.
      return controlFor(controls, MediaCommand::Play, state);
    case MediaCommand::Stop:
      if (status == PlaybackStatus::Stopped) return std::nullopt;
      return controls.stop;
    case MediaCommand::Next:
      if (!state.canGoNext) return std::nullopt;
      return controls.next;
    case MediaCommand::SetLoop:
      // A click toggles the checkbox, so it is pressed only when the current state differs from
      // the one asked for.
      if (!controls.loop || state.loop == on) return std::nullopt;
      return controls.loop;
    case MediaCommand::SetShuffle:
      if (!controls.shuffle || state.shuffle == on) return std::nullopt;
      return controls.shuffle;
    case MediaCommand::SetVolume:  // the output's gain, no control
    case MediaCommand::Seek:       // the open device's position, no control
    case MediaCommand::SetPosition:
      return std::nullopt;
  }
  return std::nullopt;
}

void MediaPlayer::windowCreated(HWND hwnd) { candidates_.push_back(hwnd); }

void MediaPlayer::windowDestroyed(HWND hwnd) {
  std::erase(candidates_, hwnd);
  // Clears the cached dialog so that findPlayer searches again.
  if (player_ == hwnd) player_ = 0;
}

// The quoted title of the first visible dialog or message box other than the player; empty when
// there is none.
std::string MediaPlayer::openModalBox() {
  for (HWND hwnd : candidates_) {
    if (hwnd == player_) continue;
    std::optional<user::WindowView> view = user::inspectWindow(hwnd);
    // Dialogs and message boxes are modal; a clip's display window is neither.
    if (view && view->visible && (view->isMessageBox || !view->templateName.empty()))
      return "\"" + base::validUtf8Of(view->title) + "\"";
  }
  return "";
}

// The match is cached in player_ until windowDestroyed clears it.
HWND MediaPlayer::findPlayer() {
  if (player_) return player_;
  // The template name is known once the dialog is made, after the window's creation was told.
  for (HWND hwnd : candidates_) {
    std::optional<user::WindowView> view = user::inspectWindow(hwnd);
    if (view && view->templateName == controls_.templateName) return player_ = hwnd;
  }
  return 0;
}

PlayerState MediaPlayer::read() {
  HWND player = findPlayer();
  std::optional<user::WindowView> view = player ? user::inspectWindow(player) : std::nullopt;
  if (!view) return PlayerState{};
  runtime::TaskResources resources = runtime::currentTaskResources();
  // The device counts as open when the task holds any wave or MCI device.
  PlayerState state = playerStateOf(controls_, *view, resources.waveDevices + resources.mciDevices > 0);
  state.volume = volume_;
  fillTrackDetails(state);
  state.canSeek = state.track && runtime::currentMediaTiming().canSeek;
  return state;
}

void MediaPlayer::fillTrackDetails(PlayerState& state) {
  if (!state.track) {
    lastTrack_.reset();
    return;
  }
  // The same raw DOS path as last time reuses the details without reading the file again, so
  // replaying that entry keeps its number.
  if (lastTrack_ && lastPath_ == state.track->dosPath) {
    state.track = lastTrack_;
    return;
  }
  Track& track = *state.track;
  lastPath_ = track.dosPath;
  // A path that does not resolve leaves hostPath empty, and with it no tags or picture.
  track.hostPath = kernel::resolveDosPath(track.dosPath).value_or("");
  track.lengthUs = runtime::currentMediaTiming().lengthUs;
  // A new number for each new path gives every entry a distinct track ID, which seek compares
  // against.
  track.number = ++tracksStarted_;
  if (!track.hostPath.empty()) {
    // What the device's decoder read, completed by what is read here (WAVE INFO, a MIDI track name).
    const runtime::MediaTags decoded = runtime::currentMediaTags();
    track.tags = withDecodedTags(readFileTags(track.hostPath), decoded);
    // An embedded picture before one beside the file.
    const std::string cacheDir = artCacheDir();
    // cachePicture returns empty for an empty embedded picture, which leads to the search beside
    // the file.
    track.artPath = cachePicture(decoded.picture, decoded.pictureExtension, cacheDir);
    if (track.artPath.empty()) track.artPath = cachedCoverArt(track.hostPath, cacheDir);
  }
  // The bus carries only UTF-8; the host path keeps its bytes for the file's URI.
  track.dosPath = base::validUtf8Of(track.dosPath);
  track.title = base::validUtf8Of(track.title);
  lastTrack_ = track;
}

// No position is reported while no entry is current.
std::optional<int64_t> MediaPlayer::positionUs() {
  if (!lastTrack_) return std::nullopt;
  return runtime::currentMediaTiming().positionUs;
}

// Seek moves by an offset; SetPosition goes to an absolute time and applies only to the current
// track ID. Only a successful move sets seekedUs.
Outcome MediaPlayer::seek(MediaCommand command, int64_t microseconds, const std::string& trackId) {
  runtime::LogRecord event{{"event", "mpris"}, {"method", commandName(command)}};
  Outcome outcome;
  const runtime::MediaTiming timing = runtime::currentMediaTiming();
  std::optional<int64_t> target;
  if (!lastTrack_ || !timing.canSeek || !timing.positionUs) {
    event.set("why", "nothing to do");
  } else if (command == MediaCommand::Seek) {
    // Saturating: an offset near the ends of int64 neither wraps nor sends the play elsewhere.
    const int64_t from = *timing.positionUs;
    // Example: from 5,000,000 with an offset of -8,000,000 takes max(-8,000,000, -5,000,000),
    // which is -5,000,000, and lands at 0.
    target = microseconds < 0 ? std::max<int64_t>(0, from + std::max(microseconds, -from))
                              : from + std::min(microseconds, INT64_MAX - from);
  } else if (trackId != trackObjectPath(lastTrack_->number)) {
    event.set("why", "another track");
  } else if (microseconds < 0 || (timing.lengthUs && microseconds > *timing.lengthUs)) {
    event.set("why", "outside the track");
  } else {
    target = microseconds;
  }
  if (target) {
    if (runtime::seekMedia(*target)) {
      // The outcome reports the position read back after the move, which may differ from the
      // target.
      outcome.seekedUs = runtime::currentMediaTiming().positionUs;
      event.set("ms", outcome.seekedUs.value_or(0) / 1000);
    } else {
      event.set("why", "the play cannot move");
    }
  }
  runtime::logEvent(event);
  return outcome;
}

Outcome MediaPlayer::perform(MediaCommand command, double value) {
  runtime::LogRecord event{{"event", "mpris"}, {"method", commandName(command)}};
  Outcome outcome;
  if (command == MediaCommand::SetVolume) {
    // Example: 1.3 is clamped to 1.0 and logged as 100 percent. No control is pressed.
    volume_ = std::clamp(value, 0.0, 1.0);
    runtime::setMediaVolume(volume_);
    event.set("percent", static_cast<int>(std::lround(volume_ * 100)));
    runtime::logEvent(event);
    return outcome;
  }
  // Any non-zero value means on, for the loop and shuffle commands.
  const bool on = value != 0;
  if (command == MediaCommand::SetLoop || command == MediaCommand::SetShuffle) event.set("value", on);
  HWND player = findPlayer();
  std::optional<user::WindowView> view = player ? user::inspectWindow(player) : std::nullopt;
  std::optional<int> id;
  user::InputRefusal refusal = user::InputRefusal::None;
  if (!view) {
    refusal = user::InputRefusal::NoWindow;
  } else if (std::string box = openModalBox(); !box.empty() || !view->enabled) {
    // A message box (or the About box) waits for the user; a press now would act behind it, or
    // open a second box over the first.
    outcome.refusal = "The player waits for the user to close " + (box.empty() ? "a message box" : box);
  } else if ((id = controlFor(controls_, command, read(), on))) {
    event.set("id", *id);
    bool checkBox = command == MediaCommand::SetLoop || command == MediaCommand::SetShuffle;
    // Loop and shuffle are checkboxes that need a click; the transport buttons are pressed.
    refusal = checkBox ? user::clickControl(player, *id) : user::pressButton(player, *id);
    outcome.pressed = refusal == user::InputRefusal::None;
  }
  if (refusal != user::InputRefusal::None) event.set("why", user::refusalText(refusal));
  if (!outcome.refusal.empty()) event.set("why", outcome.refusal);
  // A window found but no control chosen means the command would change nothing in the current
  // state.
  if (view && outcome.refusal.empty() && !id) event.set("why", "nothing to do");
  runtime::logEvent(event);
  return outcome;
}

}  // namespace tl::host::bus
