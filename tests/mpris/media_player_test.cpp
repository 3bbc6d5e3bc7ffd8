// The player dialog as MPRIS sees it: its transport state read from the buttons it shows, and the
// button each media command presses in each state, through the controls the program's resources
// name; the expected buttons are the program's own control numbers.
#include <gtest/gtest.h>

#include "host/bus/media_player.h"
#include "player/player_ids.h"

namespace tl::host::bus {
namespace {

// The controls as the built-in resources give them; the tests fail where they are missing.
PlayerControls programControls() {
  std::string why;
  std::optional<PlayerControls> controls = playerControlsFromResources(why);
  EXPECT_TRUE(controls) << why;
  // When the resources cannot be read, the failed EXPECT_TRUE reports `why` and a default
  // PlayerControls is returned instead, so each caller goes on and fails at its own comparisons
  // rather than on an empty optional.
  return controls.value_or(PlayerControls{});
}

TEST(PlayerControls, TheResourcesNameThePlayerDialogAndItsTransport) {
  PlayerControls expected;
  expected.templateName = PLAYER_DIALOG;
  expected.status = IDC_STATUS;
  expected.queue = IDC_QUEUE;
  expected.play = IDC_PLAY;
  expected.pause = IDC_PAUSE;
  expected.resume = IDC_CONTINUE;
  // The program's Stop button is the transport's `next` and its Clear button is the transport's
  // `stop`, so each media command presses the button whose effect matches it.
  expected.next = IDC_STOP;
  expected.stop = IDC_CLEAR;
  expected.loop = IDC_LOOP;
  expected.shuffle = IDC_RANDOM;
  EXPECT_EQ(programControls(), expected);
}

TEST(PlayerControls, AResourceThatMissesOrMisnamesAPartIsRefused) {
  // The resource alternates a part name with its control ID: seven pairs, fourteen values, with
  // "stop" at index 12 and its ID 7 at index 13.
  const std::vector<res::DataValue> whole = {"status", 1,          "queue", 2,      "play", 3,      "pause",
                                             4,        "continue", 5,       "next", 6,      "stop", 7};
  struct Case {
    const char* name;
    std::vector<res::DataValue> values;
    const char* why;
  };
  // Dropping the last two values keeps the count even but leaves "stop" unnamed.
  std::vector<res::DataValue> withoutStop(whole.begin(), whole.end() - 2);
  std::vector<res::DataValue> twice = whole;
  // Index 12 held "stop", so "play" is now named twice; the duplicate is what the expected message
  // reports.
  twice[12] = "play";
  std::vector<res::DataValue> unknown = whole;
  unknown[0] = "volume";
  // Dropping only the final ID leaves thirteen values, an odd count.
  std::vector<res::DataValue> idMissing(whole.begin(), whole.end() - 1);
  std::vector<res::DataValue> swapped = whole;
  // Swapping puts the ID 1 where a name belongs and "status" where an ID belongs.
  std::swap(swapped[0], swapped[1]);
  const Case cases[] = {
      {"a part missing", withoutStop, "no control for \"stop\""},
      {"a part named twice", twice, "\"play\" is no part of the transport, or named twice"},
      {"an unknown part", unknown, "\"volume\" is no part of the transport, or named twice"},
      {"a name without its ID", idMissing, "expected in pairs"},
      {"an ID before its name", swapped, "expected in pairs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(readPlayerControls(res::DataResource{"MEDIACONTROLS", "Dlg", c.values}, why));
    // Only a fragment of the message is matched, so wording around it may change.
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  std::string why;
  // With the whole list, the template name is the resource's own ("Dlg"), and the IDs come back in
  // the resource's order.
  std::optional<PlayerControls> read = readPlayerControls(res::DataResource{"MEDIACONTROLS", "Dlg", whole}, why);
  ASSERT_TRUE(read) << why;
  EXPECT_EQ(read->templateName, "Dlg");
  EXPECT_EQ(
      std::vector<int>({read->status, read->queue, read->play, read->pause, read->resume, read->next, read->stop}),
      std::vector<int>({1, 2, 3, 4, 5, 6, 7}));
}

// Whether the Stop, Pause and Continue buttons are enabled; playerView always enables Play and
// gives Clear the same state as Stop.
struct Buttons {
  bool stop, pause, cont;
};

// The player dialog as the inspector shows it, with the transport buttons of one row of the
// player's state table.
user::WindowView playerView(Buttons buttons, std::vector<std::string> queue, std::string status) {
  user::WindowView view;
  view.templateName = PLAYER_DIALOG;
  // The returned pointer into `view.controls` is only valid until the next push_back, so each
  // caller uses it at once.
  auto add = [&view](int id, bool enabled) {
    user::ControlView control;
    control.id = id;
    control.enabled = enabled;
    view.controls.push_back(control);
    return &view.controls.back();
  };
  add(IDC_PLAY, true);
  add(IDC_STOP, buttons.stop);
  add(IDC_PAUSE, buttons.pause);
  add(IDC_CONTINUE, buttons.cont);
  add(IDC_CLEAR, buttons.stop);
  add(IDC_QUEUE, true)->items = std::move(queue);
  add(IDC_STATUS, true)->text = std::move(status);
  return view;
}

constexpr Buttons kIdle{false, false, false};
constexpr Buttons kPlaying{true, true, false};
constexpr Buttons kPaused{true, false, true};
// Stop is still enabled with Pause and Continue both off: the state after stopping, before the
// completion notice comes.
constexpr Buttons kStopping{true, false, false};

// Status comes from the buttons and the device together: the last case shows Stop enabled with no
// open device, and it reads as Stopped with nothing playable but Play.
TEST(PlayerState, FollowsTheTransportButtonsAndTheOpenDevice) {
  struct Case {
    const char* name;
    Buttons buttons;
    bool deviceOpen;
    std::vector<std::string> queue;
    PlaybackStatus status;
    bool canPlay, canPause, canGoNext;
  };
  const PlayerControls controls = programControls();
  const Case cases[] = {
      {"idle, empty queue", kIdle, false, {}, PlaybackStatus::Stopped, false, false, false},
      {"idle, queued", kIdle, false, {"C:\\B.WAV"}, PlaybackStatus::Stopped, true, false, false},
      {"playing the last entry", kPlaying, true, {}, PlaybackStatus::Playing, true, true, false},
      {"playing, more queued", kPlaying, true, {"C:\\B.WAV"}, PlaybackStatus::Playing, true, true, true},
      {"paused", kPaused, true, {"C:\\B.WAV"}, PlaybackStatus::Paused, true, true, true},
      {"stopping, until the completion notice", kStopping, true, {}, PlaybackStatus::Playing, true, false, false},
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
    // The status line "C:\SOUNDS\A.WAV" should give the title "A.WAV", the part after the last
    // backslash.
    PlayerState state = playerStateOf(controls, playerView(c.buttons, c.queue, "C:\\SOUNDS\\A.WAV"), c.deviceOpen);
    EXPECT_EQ(statusName(state.status), std::string(statusName(c.status)));
    EXPECT_EQ(state.canPlay, c.canPlay);
    EXPECT_EQ(state.canPause, c.canPause);
    EXPECT_EQ(state.canGoNext, c.canGoNext);
    // A track is reported exactly when the status is not Stopped.
    EXPECT_EQ(state.track.has_value(), c.status != PlaybackStatus::Stopped);
    if (state.track) {
      EXPECT_EQ(state.track->dosPath, "C:\\SOUNDS\\A.WAV");
      EXPECT_EQ(state.track->title, "A.WAV");
    }
  }
}

// The Loop and Random boxes are read as they are checked.
TEST(PlayerState, ReadsTheLoopAndRandomBoxes) {
  for (UINT loop : {0u, 1u}) {
    for (UINT random : {0u, 1u}) {
      user::WindowView view = playerView(kPlaying, {}, "C:\\A.WAV");
      // The boxes are appended after the transport controls, with `checked` holding 0 or 1.
      for (auto [id, check] : {std::pair{IDC_LOOP, loop}, std::pair{IDC_RANDOM, random}}) {
        user::ControlView box;
        box.id = id;
        box.checked = check;
        view.controls.push_back(box);
      }
      PlayerState state = playerStateOf(programControls(), view, true);
      EXPECT_EQ(state.loop, loop != 0);
      EXPECT_EQ(state.shuffle, random != 0);
    }
  }
}

TEST(PlayerState, ADisabledPlayerOffersNothing) {
  user::WindowView view = playerView(kPlaying, {"C:\\B.WAV"}, "C:\\A.WAV");
  // A disabled dialog keeps its reported status but offers no command, since a press would reach a
  // dialog behind a modal box.
  view.enabled = false;  // a message box or the About box is up
  PlayerState state = playerStateOf(programControls(), view, true);
  EXPECT_EQ(state.status, PlaybackStatus::Playing);
  EXPECT_FALSE(state.canPause || state.canPlay || state.canGoNext);
}

TEST(MediaCommands, PressTheButtonThatDoesTheSame) {
  struct Case {
    MediaCommand command;
    PlaybackStatus status;
    bool canGoNext;
    std::optional<int> control;
    // Defaults to true; only the rows for an empty queue clear it, and then Play and PlayPause
    // press nothing.
    bool canPlay = true;
  };
  using S = PlaybackStatus;
  using M = MediaCommand;
  const PlayerControls controls = programControls();
  const Case cases[] = {
      {M::Play, S::Stopped, false, IDC_PLAY},
      {M::Play, S::Playing, false, std::nullopt},
      {M::Play, S::Stopped, false, std::nullopt, false},  // nothing queued: no "No filename specified." box
      {M::PlayPause, S::Stopped, false, std::nullopt, false},
      {M::Play, S::Paused, false, IDC_CONTINUE},
      {M::Pause, S::Stopped, false, std::nullopt},
      {M::Pause, S::Playing, false, IDC_PAUSE},
      {M::Pause, S::Paused, false, std::nullopt},
      {M::PlayPause, S::Stopped, false, IDC_PLAY},
      {M::PlayPause, S::Playing, false, IDC_PAUSE},
      {M::PlayPause, S::Paused, false, IDC_CONTINUE},
      {M::Stop, S::Stopped, false, std::nullopt},
      {M::Stop, S::Playing, false, IDC_CLEAR},
      {M::Stop, S::Paused, false, IDC_CLEAR},
      {M::Next, S::Playing, true, IDC_STOP},
      {M::Next, S::Paused, true, IDC_STOP},
      {M::Next, S::Playing, false, std::nullopt},
      {M::Next, S::Stopped, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(commandName(c.command)) + " while " + statusName(c.status));
    PlayerState state;
    state.status = c.status;
    state.canGoNext = c.canGoNext;
    state.canPlay = c.canPlay;
    // A nullopt result means nothing is pressed: for example Pause while Stopped, Play while
    // Playing, or Next when canGoNext is false.
    EXPECT_EQ(controlFor(controls, c.command, state), c.control);
  }
}

// Writing LoopStatus or Shuffle presses its box only when the box shows another value.
TEST(MediaCommands, SetLoopAndShufflePressTheirBoxOnlyForAChange) {
  const PlayerControls controls = programControls();
  for (bool shown : {false, true}) {
    for (bool wanted : {false, true}) {
      PlayerState state;
      state.loop = state.shuffle = shown;
      // Expected press: nullopt when the box already shows the wanted value, else the box's ID;
      // for example shown false and wanted true gives IDC_LOOP.
      std::optional<int> loop = shown == wanted ? std::nullopt : std::optional<int>(IDC_LOOP);
      std::optional<int> random = shown == wanted ? std::nullopt : std::optional<int>(IDC_RANDOM);
      // The wanted value goes in as the fourth argument; the state holds the value currently
      // shown.
      EXPECT_EQ(controlFor(controls, MediaCommand::SetLoop, state, wanted), loop);
      EXPECT_EQ(controlFor(controls, MediaCommand::SetShuffle, state, wanted), random);
    }
  }
}

}  // namespace
}  // namespace tl::host::bus
