#include "media_player.h"

#include <algorithm>
#include <cctype>

#include "host/decode/stream_decoder.h"
#include "runtime/event_log.h"
#include "runtime/task_resources.h"
#include "kernel/dos_path.h"
#include "user/input.h"

namespace tl::host::bus {
namespace {

// The player dialog's template and the controls the desktop reads and presses.
constexpr const char* kPlayerTemplate = "Play";
constexpr int kIdStatus = 402;
constexpr int kIdPause = 404;
constexpr int kIdContinue = 405;
constexpr int kIdStop = 406;
constexpr int kIdQueue = 428;
constexpr int kIdPlay = 435;
constexpr int kIdClear = 451;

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
  size_t cut = dosPath.find_last_of("\\/:");
  return cut == std::string::npos ? dosPath : dosPath.substr(cut + 1);
}

bool isMidiName(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == "mid" || extension == "midi" || extension == "rmi" || extension == "kar";
}

// The length the file's header announces; MIDI files have none without rendering them.
std::optional<int64_t> announcedLengthUs(const std::string& hostPath) {
  if (hostPath.empty() || isMidiName(hostPath)) return std::nullopt;
  auto decoder = decode::StreamDecoder::open(hostPath);
  if (!decoder || decoder->lengthFrames() == 0) return std::nullopt;
  return static_cast<int64_t>(decoder->lengthFrames() * 1000000 / uint64_t{decoder->rateHz()});
}

}  // namespace

PlayerState playerStateOf(const user::WindowView& view, bool deviceOpen) {
  PlayerState state;
  const bool queued = [&view] {
    const user::ControlView* queue = findControl(view, kIdQueue);
    return queue && !queue->items.empty();
  }();
  if (usable(view, kIdStop) && deviceOpen) {
    state.status = usable(view, kIdContinue) ? PlaybackStatus::Paused : PlaybackStatus::Playing;
    if (const user::ControlView* status = findControl(view, kIdStatus)) {
      Track track;
      track.dosPath = status->text;
      track.title = fileNameOf(status->text);
      state.track = track;
    }
  }
  if (!view.enabled) return state;
  switch (state.status) {
    case PlaybackStatus::Stopped:
      state.canPlay = queued && usable(view, kIdPlay);
      break;
    case PlaybackStatus::Playing:
      state.canPause = usable(view, kIdPause);
      state.canGoNext = queued;
      break;
    case PlaybackStatus::Paused:
      state.canPlay = usable(view, kIdContinue);
      state.canGoNext = queued;
      break;
  }
  return state;
}

std::optional<int> controlFor(MediaCommand command, const PlayerState& state) {
  const PlaybackStatus status = state.status;
  switch (command) {
    case MediaCommand::Play:
      if (status == PlaybackStatus::Stopped) return kIdPlay;
      if (status == PlaybackStatus::Paused) return kIdContinue;
      return std::nullopt;
    case MediaCommand::Pause:
      if (status == PlaybackStatus::Playing) return kIdPause;
      return std::nullopt;
    case MediaCommand::PlayPause:
      if (status == PlaybackStatus::Playing) return kIdPause;
      return controlFor(MediaCommand::Play, state);
    case MediaCommand::Stop:
      if (status == PlaybackStatus::Stopped) return std::nullopt;
      return kIdClear;
    case MediaCommand::Next:
      if (!state.canGoNext) return std::nullopt;
      return kIdStop;
  }
  return std::nullopt;
}

void MediaPlayer::windowCreated(HWND hwnd) { candidates_.push_back(hwnd); }

void MediaPlayer::windowDestroyed(HWND hwnd) {
  std::erase(candidates_, hwnd);
  if (player_ == hwnd) player_ = 0;
}

HWND MediaPlayer::findPlayer() {
  if (player_) return player_;
  // The template name is known once the dialog is made, after the window's creation was told.
  for (HWND hwnd : candidates_) {
    std::optional<user::WindowView> view = user::inspectWindow(hwnd);
    if (view && view->templateName == kPlayerTemplate) return player_ = hwnd;
  }
  return 0;
}

PlayerState MediaPlayer::read() {
  HWND player = findPlayer();
  std::optional<user::WindowView> view = player ? user::inspectWindow(player) : std::nullopt;
  if (!view) return PlayerState{};
  runtime::TaskResources resources = runtime::currentTaskResources();
  PlayerState state = playerStateOf(*view, resources.waveDevices + resources.mciDevices > 0);
  fillTrackDetails(state);
  return state;
}

void MediaPlayer::fillTrackDetails(PlayerState& state) {
  if (!state.track) {
    lastTrack_.reset();
    return;
  }
  if (lastTrack_ && lastTrack_->dosPath == state.track->dosPath) {
    state.track = lastTrack_;
    return;
  }
  Track& track = *state.track;
  track.hostPath = kernel::resolveDosPath(track.dosPath).value_or("");
  track.lengthUs = announcedLengthUs(track.hostPath);
  track.number = ++tracksStarted_;
  lastTrack_ = track;
}

bool MediaPlayer::perform(MediaCommand command) {
  runtime::LogRecord event{{"event", "mpris"}, {"method", commandName(command)}};
  HWND player = findPlayer();
  std::optional<int> id = player ? controlFor(command, read()) : std::nullopt;
  user::InputRefusal refusal = user::InputRefusal::None;
  if (!player) {
    refusal = user::InputRefusal::NoWindow;
  } else if (id) {
    event.set("id", *id);
    refusal = user::pressButton(player, *id);
  }
  if (refusal != user::InputRefusal::None) event.set("why", user::refusalText(refusal));
  if (!id && player) event.set("why", "nothing to do");
  runtime::logEvent(event);
  return id && refusal == user::InputRefusal::None;
}

}  // namespace tl::host::bus
