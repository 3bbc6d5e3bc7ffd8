// Which video driver the sdl display asks SDL for, from the session's environment and what the
// Wayland compositor offers.
#include <gtest/gtest.h>

#include <map>

#include "host/sdl/video_driver.h"

namespace tl::host::sdl {
namespace {

// One row of the table: the environment the choice sees, whether the probe finds a seat, and what
// chooseVideoDriver must answer. An empty driver leaves the choice to SDL, unless refused is set.
struct Case {
  const char* what;
  std::map<std::string, std::string> env;
  bool seat;  // the compositor offers a seat
  const char* driver;
  // Only the emptiness of note and error is checked, not their wording, except for the seat reason
  // below.
  bool fallsBack;  // a note says why X11 is used
  bool refused;
};

TEST(VideoDriverChoice, FollowsTheSessionAndWhatTheUserForces) {
  const std::vector<Case> cases = {
      {"X11 session", {{"DISPLAY", ":0"}}, false, "x11", false, false},
      {"Wayland session with XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, true, "wayland", false,
       false},
      {"Wayland session only", {{"WAYLAND_DISPLAY", "wayland-0"}}, true, "wayland", false, false},
      {"no display at all: SDL says so", {}, false, "", false, false},
      {"forced X11 in a Wayland session", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"TONLARK_VIDEO", "x11"}},
       true, "x11", false, false},
      {"forced Wayland", {{"DISPLAY", ":0"}, {"TONLARK_VIDEO", "wayland"}}, true, "wayland", false, false},
      {"SDL's own variable is left to SDL", {{"WAYLAND_DISPLAY", "w"}, {"SDL_VIDEODRIVER", "x11"}}, true, "", false,
       false},
      {"SDL's variable asking for Wayland", {{"DISPLAY", ":0"}, {"SDL_VIDEODRIVER", "wayland"}}, true, "wayland",
       false, false},
      {"a compositor without a seat, XWayland there", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}}, false, "x11",
       true, false},
      {"a compositor without a seat, nothing else", {{"WAYLAND_DISPLAY", "w"}}, false, "", false, true},
      {"forced Wayland without a seat", {{"DISPLAY", ":0"}, {"TONLARK_VIDEO", "wayland"}}, false, "", false, true},
      {"SDL's Wayland without a seat", {{"DISPLAY", ":0"}, {"SDL_VIDEODRIVER", "wayland"}}, false, "", false, true},
      {"an unknown forced driver", {{"DISPLAY", ":0"}, {"TONLARK_VIDEO", "kmsdrm"}}, true, "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lookups answer from the case's map alone, so the real session's variables cannot change the
    // outcome.
    Environment env = [&](const char* name) -> std::optional<std::string> {
      auto found = c.env.find(name);
      return found == c.env.end() ? std::nullopt : std::optional(found->second);
    };
    // Some refusals happen without a probe, such as an unknown forced driver. Only a refusal that
    // did probe must carry the probe's reason.
    bool probed = false;
    SeatProbe probe = [&](std::string& why) {
      probed = true;
      // This reason is the text that must reach the note or the error.
      if (!c.seat) why = "no seat";
      return c.seat;
    };
    VideoChoice choice = chooseVideoDriver(env, probe);
    EXPECT_EQ(choice.driver, c.driver);
    EXPECT_EQ(!choice.note.empty(), c.fallsBack) << choice.note;
    EXPECT_EQ(!choice.error.empty(), c.refused) << choice.error;
    // Whenever the choice fell back to X11, or refused after asking the compositor, the "no seat"
    // text must appear in the note or the error, whichever was set.
    if (c.fallsBack || (c.refused && probed)) {
      EXPECT_NE((choice.note + choice.error).find("no seat"), std::string::npos) << "the reason reaches the user";
    }
  }
}

}  // namespace
}  // namespace tl::host::sdl
