// A video clip played through the player: its display window, its pictures timed to its sound,
// and the transport. The clip is made here with the ffmpeg tool: black pictures at 25 per second
// with two white ones, and a click in the silent sound at the moment of each (clip_files.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "player/player_script.h"
#include "support/scenario.h"
#include "video/clip_files.h"

namespace tl::test {
namespace {

constexpr int kFlashPtsMs[] = {520, 1480};  // the default clip's white pictures
constexpr int kWidth = 160, kHeight = 120;
constexpr int kPictureMs = kClipPictureMs;

std::string queueAndPlay(const std::string& name) {
  return kSkipSplash + script::focus(IDC_FILENAME) + "type " + quoted(name) + "\nkey ENTER\n" + script::click(IDC_PLAY);
}

// The capture's time (ms) of each click: the first loud frame after a tenth of a second of quiet.
std::vector<double> clickTimesMs(const Capture& capture) {
  std::vector<double> times;
  size_t quiet = 0;
  for (size_t i = 0; i < capture.left.size(); ++i) {
    if (std::abs(int(capture.left[i])) > 8000) {
      if (quiet >= 4410) times.push_back(double(i) * 1000.0 / 44100.0);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return times;
}

// The task clock at which the picture of that time was shown; -1 when it was not.
double shownAtMs(const std::vector<Json>& frames, int ptsMs) {
  for (const Json& frame : frames)
    if (std::abs(frame["pts_ms"].get<int>() - ptsMs) <= 1) return frame["time_ms"].get<double>();
  return -1;
}

void expectPicturesInOrder(const std::vector<Json>& frames) {
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_GT(frames[i]["pts_ms"].get<int>(), frames[i - 1]["pts_ms"].get<int>()) << frames[i].dump();
    EXPECT_GE(frames[i]["time_ms"].get<int>(), frames[i - 1]["time_ms"].get<int>()) << frames[i].dump();
  }
}

// The run's marks, each with the video-frame events logged after it and before the next mark.
std::vector<Json> framesBetween(const RunResult& run, const std::string& from, const std::string& to) {
  return run.between(from, to, "video-frame");
}

void expectFlashesOnTheirClicks(const std::vector<Json>& frames, const Capture& capture) {
  std::vector<double> clicks = clickTimesMs(capture);
  ASSERT_EQ(clicks.size(), 2u);
  for (size_t i = 0; i < clicks.size(); ++i) {
    SCOPED_TRACE("flash " + std::to_string(i));
    double shown = shownAtMs(frames, kFlashPtsMs[i]);
    ASSERT_GE(shown, 0) << "the white picture was not shown";
    EXPECT_NEAR(shown, clicks[i], 40.0);
  }
}

TEST(VideoThroughPlayer, ThePlayerMinimisesBesideTheClipsWindowAndEachFlashIsShownWithItsClick) {
  Scenario scenario;
  scenario.captureAudio(true);
  ASSERT_TRUE(makeClip(scenario.drive() / "clip.mp4"));
  RunResult run = scenario.run(queueAndPlay("clip.mp4") + "wait 900\nmark \"playing\"\ndump\nresources\n" +
                               "wait 2000\nmark \"end\"\ndump\nresources\nsysmenu close\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  EXPECT_TRUE(run.msgboxes().empty()) << run.describe();
  auto opened = run.first("mci-open");
  ASSERT_TRUE(opened) << run.describe();
  EXPECT_EQ((*opened)["device"], "ffmpeg");

  // The player lies minimised while the window shows, and comes back when the queue ends.
  auto playing = run.dumpAfter("playing");
  auto end = run.dumpAfter("end");
  ASSERT_TRUE(playing && end) << run.describe();
  EXPECT_EQ((*playing)["iconic"], true);
  EXPECT_EQ((*end)["iconic"], false);
  EXPECT_EQ(controlText(*end, IDC_STATUS), "Idle");
  std::vector<Json> held = run.all("resources");
  ASSERT_EQ(held.size(), 2u) << run.describe();
  EXPECT_EQ(held[0]["video_windows"], 1) << "the display window while the clip plays";
  EXPECT_EQ(held[1]["video_windows"], 0) << "closed with the device";
  auto exit = run.exitEvent();
  ASSERT_TRUE(exit);
  EXPECT_EQ((*exit)["video_windows"], 0);

  std::vector<Json> windows = run.all("video-window");
  ASSERT_EQ(windows.size(), 2u) << run.describe();
  for (const Json& window : windows) {
    EXPECT_EQ(window["id"], (*opened)["id"]);
    EXPECT_EQ(window["width"], kWidth);
    EXPECT_EQ(window["height"], kHeight);
  }
  EXPECT_EQ(windows[0]["state"], "shown");
  EXPECT_EQ(windows[1]["state"], "closed");
  EXPECT_EQ(windows[1]["converted"], 0) << "a run without a screen converts no picture";

  // 2.4 s at 25 pictures a second, all of them on the virtual clock, in order, none dropped.
  std::vector<Json> frames = run.all("video-frame");
  EXPECT_EQ(frames.size(), 60u);
  expectPicturesInOrder(frames);
  for (const Json& frame : frames) EXPECT_EQ(frame["dropped"], 0) << frame.dump();
  EXPECT_EQ(frames.front()["pts_ms"], 0);
  auto capture = scenario.capture();
  ASSERT_TRUE(capture);
  expectFlashesOnTheirClicks(frames, *capture);
}

// What each file holds decides, whatever the device its name chose: a Matroska clip opens its
// window, an .mp4 of sound only and an .m4a with cover art do not, and an Ogg Theora clip without
// sound plays its pictures on the task clock and ends with its notice, so the queue goes on.
TEST(VideoThroughPlayer, TheFilesContentDecidesWhetherAWindowShows) {
  Scenario scenario;
  const auto drive = scenario.drive();
  ClipSpec base{.width = 64, .height = 48, .seconds = 0.6, .whitePictures = {}};
  ClipSpec mkv = base;
  mkv.encoding = "-c:v mpeg4 -c:a libvorbis";
  ClipSpec soundOnly = base;
  soundOnly.encoding = "-map 1 -c:a aac";
  ClipSpec cover = base;
  cover.encoding = "-map 1 -map 0 -frames:v 1 -c:v mjpeg -disposition:v attached_pic -c:a aac -f mp4";
  ClipSpec theora = base;
  theora.withSound = false;
  theora.whitePictures = {1, 3, 5, 7, 9, 11, 13};  // no picture like the one before: Theora codes none as a repeat
  theora.encoding = "-c:v libtheora";
  ASSERT_TRUE(makeClip(drive / "clip.mkv", mkv));
  ASSERT_TRUE(makeClip(drive / "sound.mp4", soundOnly));
  ASSERT_TRUE(makeClip(drive / "cover.m4a", cover));
  ASSERT_TRUE(makeClip(drive / "silent.ogv", theora));
  const char* files[] = {"clip.mkv", "sound.mp4", "cover.m4a", "silent.ogv"};
  std::string script = kSkipSplash;
  for (const char* file : files) script += script::focus(IDC_FILENAME) + "type " + quoted(file) + "\nkey ENTER\n";
  RunResult run = scenario.run(script + script::click(IDC_PLAY) + "wait 4000\nmark \"end\"\ndump\nsysmenu close\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  EXPECT_TRUE(run.msgboxes().empty()) << run.describe();
  std::vector<Json> opened = run.all("mci-open");
  ASSERT_EQ(opened.size(), 4u) << run.describe();
  auto ofDevice = [&run](const Json& open, const char* kind) {
    std::vector<Json> found;
    for (const Json& event : run.all(kind))
      if (event["id"] == open["id"]) found.push_back(event);
    return found;
  };
  const bool showsWindow[] = {true, false, false, true};
  for (size_t i = 0; i < opened.size(); ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_EQ(opened[i]["device"], "ffmpeg");
    EXPECT_EQ(ofDevice(opened[i], "video-window").size(), showsWindow[i] ? 2u : 0u) << "shown, then closed";
    std::vector<Json> frames = ofDevice(opened[i], "video-frame");
    EXPECT_EQ(frames.size(), showsWindow[i] ? 15u : 0u) << "0.6 s at 25 pictures a second";
    expectPicturesInOrder(frames);
    std::vector<Json> notices = ofDevice(opened[i], "mci-notify");
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back()["flags"], 1) << "successful";
  }
  // The clip without sound lasts as long as its pictures.
  std::vector<Json> theoraFrames = ofDevice(opened[3], "video-frame");
  ASSERT_FALSE(theoraFrames.empty());
  EXPECT_EQ(theoraFrames.back()["pts_ms"], 560) << run.describe();
  auto end = run.dumpAfter("end");
  ASSERT_TRUE(end);
  EXPECT_EQ(controlText(*end, IDC_STATUS), "Idle");
  EXPECT_EQ((*end)["iconic"], false);
}

// The transport with the player restored beside the clip's window, as a user reaches it.
TEST(VideoThroughPlayer, PauseFreezesThePictureAndContinueGoesOnFromIt) {
  Scenario scenario;
  scenario.captureAudio(true);
  ASSERT_TRUE(makeClip(scenario.drive() / "clip.mp4"));
  RunResult run = scenario.run(queueAndPlay("clip.mp4") + "wait 900\nsysmenu restore\n" + script::click(IDC_PAUSE) +
                               "mark \"paused\"\nwait 300\nmark \"continue\"\n" + script::click(IDC_CONTINUE) +
                               "wait 2000\nmark \"end\"\ndump\nresources\nsysmenu close\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  EXPECT_EQ(run.count("ignored"), 0u) << run.describe();
  std::vector<Json> frames = run.all("video-frame");
  expectPicturesInOrder(frames);
  EXPECT_TRUE(framesBetween(run, "paused", "continue").empty()) << "a picture while paused";
  std::vector<Json> after = framesBetween(run, "continue", "end");
  ASSERT_FALSE(after.empty());
  ASSERT_GT(frames.size(), after.size());
  const Json& lastBefore = frames[frames.size() - after.size() - 1];
  EXPECT_EQ(after.front()["pts_ms"].get<int>() - lastBefore["pts_ms"].get<int>(), kPictureMs)
      << "continued from the picture after the frozen one";
  EXPECT_GE(after.front()["time_ms"].get<int>() - lastBefore["time_ms"].get<int>(), 300);
  EXPECT_EQ(frames.size(), 60u);

  auto capture = scenario.capture();
  ASSERT_TRUE(capture);
  std::vector<double> clicks = clickTimesMs(*capture);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_GE(clicks[1] - clicks[0], 960 + 300 - 20.0) << "the pause lies between the clicks";
  expectFlashesOnTheirClicks(frames, *capture);

  std::vector<Json> windows = run.all("video-window");
  ASSERT_EQ(windows.size(), 2u) << run.describe();
  EXPECT_EQ(windows[1]["state"], "closed");
  auto end = run.dumpAfter("end");
  ASSERT_TRUE(end);
  EXPECT_EQ(controlText(*end, IDC_STATUS), "Idle");
  EXPECT_EQ((*run.last("resources"))["video_windows"], 0);
}

TEST(VideoThroughPlayer, StopTakesTheWindowAwayAndEndsThePictures) {
  Scenario scenario;
  ASSERT_TRUE(makeClip(scenario.drive() / "clip.mp4"));
  RunResult run = scenario.run(queueAndPlay("clip.mp4") + "wait 600\nsysmenu restore\n" + script::click(IDC_STOP) +
                               "mark \"stopped\"\nwait 400\nmark \"later\"\ndump\nresources\nsysmenu close\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  EXPECT_EQ(run.count("ignored"), 0u) << run.describe();
  std::vector<Json> windows = run.all("video-window");
  ASSERT_EQ(windows.size(), 2u) << run.describe();
  EXPECT_EQ(windows[1]["state"], "closed");
  EXPECT_TRUE(framesBetween(run, "stopped", "").empty()) << run.describe();
  std::vector<Json> frames = run.all("video-frame");
  ASSERT_GE(frames.size(), 14u) << run.describe();
  expectPicturesInOrder(frames);
  EXPECT_LE(frames.back()["pts_ms"].get<int>(), 600);
  auto later = run.dumpAfter("later");
  ASSERT_TRUE(later);
  EXPECT_EQ(controlText(*later, IDC_STATUS), "Idle");
  EXPECT_EQ((*run.last("resources"))["video_windows"], 0);
  EXPECT_EQ(run.count("mci-open"), run.count("mci-close"));
}

// The clip's window once it has the keyboard (a click on it): the window manager's resize, F11,
// Escape and F reach it, and Space presses the player's Pause, then its Continue, so that the
// player shows the paused state while the pictures stand still.
TEST(VideoThroughPlayer, TheClipsWindowTakesItsKeysAndSpacePausesAndContinuesThePlayer) {
  Scenario scenario;
  ASSERT_TRUE(makeClip(scenario.drive() / "clip.mp4"));
  RunResult run = scenario.run(queueAndPlay("clip.mp4") +
                               "wait 300\nactivate \"clip.mp4\"\nresize 320 120\nkey F11\nkey ESC\n"
                               "type \"f\"\ntype \"F\"\nkey SPACE\nmark \"paused\"\nwait 300\n"
                               "activate \"c:\\\\clip.mp4\"\ndump\nmark \"continue\"\nactivate \"clip.mp4\"\n"
                               "key SPACE\nwait 2500\nmark \"end\"\nsysmenu close\n");
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  EXPECT_EQ(run.count("ignored"), 0u) << run.describe();

  struct Size {
    int width, height;
    std::vector<int> picture;
    bool fullScreen;
  } expected[] = {{320, 120, {80, 0, 160, 120}, false}, {1024, 768, {0, 0, 1024, 768}, true},
                  {320, 120, {80, 0, 160, 120}, false}, {1024, 768, {0, 0, 1024, 768}, true},
                  {320, 120, {80, 0, 160, 120}, false}};
  std::vector<Json> sizes = run.all("video-size");
  ASSERT_EQ(sizes.size(), std::size(expected)) << run.describe();
  for (size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i].dump());
    EXPECT_EQ(sizes[i]["width"], expected[i].width);
    EXPECT_EQ(sizes[i]["height"], expected[i].height);
    EXPECT_EQ(sizes[i]["picture"], Json(expected[i].picture));
    EXPECT_EQ(sizes[i]["full_screen"], expected[i].fullScreen);
  }

  auto paused = run.dumpAfter("paused");
  ASSERT_TRUE(paused) << run.describe();
  EXPECT_EQ((*paused)["template"], "Play");
  EXPECT_TRUE(controlEnabled(*paused, IDC_CONTINUE));
  EXPECT_FALSE(controlEnabled(*paused, IDC_PAUSE));
  EXPECT_TRUE(framesBetween(run, "paused", "continue").empty()) << "a picture while paused";
  std::vector<Json> after = framesBetween(run, "continue", "end");
  ASSERT_FALSE(after.empty()) << "Space again continues";
  std::vector<Json> frames = run.all("video-frame");
  expectPicturesInOrder(frames);
  EXPECT_EQ(frames.size(), 60u);
  std::vector<Json> windows = run.all("video-window");
  ASSERT_EQ(windows.size(), 2u) << run.describe();
  EXPECT_EQ(windows[1]["state"], "closed");
}

}  // namespace
}  // namespace tl::test
