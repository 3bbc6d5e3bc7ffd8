// The player dialog as MPRIS sees it: its transport state read from the buttons it shows, and the
// button each media command presses in each state.
#include <gtest/gtest.h>

#include "host/bus/media_player.h"
#include "player/player_ids.h"

namespace tl::host::bus {
namespace {

using test::kIdClear;
using test::kIdContinue;
using test::kIdPause;
using test::kIdPlay;
using test::kIdQueue;
using test::kIdStatus;
using test::kIdStop;

struct Buttons {
  bool stop, pause, cont;
};

// The player dialog as the inspector shows it, with the transport buttons of one row of the
// player's state table.
user::WindowView playerView(Buttons buttons, std::vector<std::string> queue, std::string status) {
  user::WindowView view;
  view.templateName = "Play";
  auto add = [&view](int id, bool enabled) {
    user::ControlView control;
    control.id = id;
    control.enabled = enabled;
    view.controls.push_back(control);
    return &view.controls.back();
  };
  add(kIdPlay, true);
  add(kIdStop, buttons.stop);
  add(kIdPause, buttons.pause);
  add(kIdContinue, buttons.cont);
  add(kIdClear, buttons.stop);
  add(kIdQueue, true)->items = std::move(queue);
  add(kIdStatus, true)->text = std::move(status);
  return view;
}

constexpr Buttons kIdle{false, false, false};
constexpr Buttons kPlaying{true, true, false};
constexpr Buttons kPaused{true, false, true};
constexpr Buttons kStopping{true, false, false};

TEST(PlayerState, FollowsTheTransportButtonsAndTheOpenDevice) {
  struct Case {
    const char* name;
    Buttons buttons;
    bool deviceOpen;
    std::vector<std::string> queue;
    PlaybackStatus status;
    bool canPlay, canPause, canGoNext;
  };
  const Case cases[] = {
      {"idle, empty queue", kIdle, false, {}, PlaybackStatus::Stopped, false, false, false},
      {"idle, queued", kIdle, false, {"C:\\B.WAV"}, PlaybackStatus::Stopped, true, false, false},
      {"playing the last entry", kPlaying, true, {}, PlaybackStatus::Playing, false, true, false},
      {"playing, more queued", kPlaying, true, {"C:\\B.WAV"}, PlaybackStatus::Playing, false, true, true},
      {"paused", kPaused, true, {"C:\\B.WAV"}, PlaybackStatus::Paused, true, false, true},
      {"stopping, until the completion notice", kStopping, true, {}, PlaybackStatus::Playing, false, false, false},
      {"failed MCI start leaves Stop enabled",
       kPlaying,
       false,
       {"C:\\B.MID"},
       PlaybackStatus::Stopped,
       true,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    [&] {
      PlayerState state = playerStateOf(playerView(c.buttons, c.queue, "C:\\SOUNDS\\A.WAV"), c.deviceOpen);
      EXPECT_EQ(statusName(state.status), std::string(statusName(c.status)));
      EXPECT_EQ(state.canPlay, c.canPlay);
      EXPECT_EQ(state.canPause, c.canPause);
      EXPECT_EQ(state.canGoNext, c.canGoNext);
      ASSERT_EQ(state.track.has_value(), c.status != PlaybackStatus::Stopped);
      if (state.track) {
        EXPECT_EQ(state.track->dosPath, "C:\\SOUNDS\\A.WAV");
        EXPECT_EQ(state.track->title, "A.WAV");
      }
    }();
  }
}

TEST(PlayerState, ADisabledPlayerOffersNothing) {
  user::WindowView view = playerView(kPlaying, {"C:\\B.WAV"}, "C:\\A.WAV");
  view.enabled = false;  // a message box or the About box is up
  PlayerState state = playerStateOf(view, true);
  EXPECT_EQ(state.status, PlaybackStatus::Playing);
  EXPECT_FALSE(state.canPause || state.canPlay || state.canGoNext);
}

TEST(MediaCommands, PressTheButtonThatDoesTheSame) {
  struct Case {
    MediaCommand command;
    PlaybackStatus status;
    bool canGoNext;
    std::optional<int> control;
  };
  using S = PlaybackStatus;
  using M = MediaCommand;
  const Case cases[] = {
      {M::Play, S::Stopped, false, kIdPlay},         {M::Play, S::Playing, false, std::nullopt},
      {M::Play, S::Paused, false, kIdContinue},      {M::Pause, S::Stopped, false, std::nullopt},
      {M::Pause, S::Playing, false, kIdPause},       {M::Pause, S::Paused, false, std::nullopt},
      {M::PlayPause, S::Stopped, false, kIdPlay},    {M::PlayPause, S::Playing, false, kIdPause},
      {M::PlayPause, S::Paused, false, kIdContinue}, {M::Stop, S::Stopped, false, std::nullopt},
      {M::Stop, S::Playing, false, kIdClear},        {M::Stop, S::Paused, false, kIdClear},
      {M::Next, S::Playing, true, kIdStop},          {M::Next, S::Paused, true, kIdStop},
      {M::Next, S::Playing, false, std::nullopt},    {M::Next, S::Stopped, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(commandName(c.command)) + " while " + statusName(c.status));
    PlayerState state;
    state.status = c.status;
    state.canGoNext = c.canGoNext;
    EXPECT_EQ(controlFor(c.command, state), c.control);
  }
}

}  // namespace
}  // namespace tl::host::bus
