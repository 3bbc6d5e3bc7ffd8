// The FFmpeg device on video clips in-process, on the virtual clock: the display window, the
// pictures that reach it and when, and the clip's end. The clock is moved in 10 ms steps and the
// window's timer delivered after each, as the message loop does.
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "base/regular_file.h"
#include "gdi/window_surface.h"
#include "mci/mci_fixture.h"
#include "mmsystem/mci_drivers.h"
#include "runtime/fault_injection.h"
#include "runtime/worker.h"
#include "support/builders/damage.h"
#include "support/open_watch.h"
#include "video/clip_files.h"

namespace tl::test {
namespace {

constexpr int kWhitePicture = 10;  // 400 ms
constexpr UINT kTickTimer = 1;

class VideoDevice : public MciFixture {
 protected:
  void play(MCIDEVICEID id) {
    MCI_PLAY_PARMS parms{};
    parms.dwCallback = 0x2A;
    ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&parms)), 0u);
  }

  void run(HWND window, uint32_t ms) {
    for (uint32_t done = 0; done < ms; done += 10) {
      runtime::advanceVirtualClock(10);
      if (IsWindow(window)) SendMessage(window, WM_TIMER, kTickTimer, 0);
    }
  }

  // The brightness (0 to 255) at the middle of what the window shows; -1 when nothing was drawn.
  static int middleLevel(HWND window) {
    int level = -1;
    tl::gdi::withWindowSurface(window, [&](const tl::gdi::WindowSurface& surface) {
      uint32_t pixel = surface.pixel(surface.width / 2, surface.height / 2);
      level = int(((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3);
    });
    return level;
  }

  // What the middle of the window shows: "red", "blue", "other" or "none" (nothing drawn).
  static std::string middleColour(HWND window) {
    std::string colour = "none";
    tl::gdi::withWindowSurface(window, [&](const tl::gdi::WindowSurface& surface) {
      uint32_t pixel = surface.pixel(surface.width / 2, surface.height / 2);
      const int r = int(pixel >> 16 & 0xFF), b = int(pixel & 0xFF);
      colour = r > 180 && b < 80 ? "red" : b > 180 && r < 80 ? "blue" : "other";
    });
    return colour;
  }

  struct ClipCase {
    const char* file;
    const char* encoding;
    bool withSound = true;
  };

  // Each clip played in turn: the window sized to the picture and named after the file, black
  // before the white picture and white on it, the window away at the end, and no file opened but
  // the clip (win.ini aside).
  void showsEachClip(std::initializer_list<ClipCase> cases) {
    for (const ClipCase& c : cases) {
      SCOPED_TRACE(c.file);
      [&] {
        ClipSpec spec{.width = 96,
                      .height = 64,
                      .seconds = 1.0,
                      .whitePictures = {kWhitePicture},
                      .withSound = c.withSound,
                      .encoding = c.encoding};
        ASSERT_TRUE(makeClip(path(c.file), spec));
        std::vector<int64_t> white = whitePictureTimesMs(path(c.file));
        ASSERT_EQ(white.size(), 1u);
        OpenWatch watch(dir_);
        ASSERT_TRUE(watch.valid());
        MCIDEVICEID id = 0;
        ASSERT_EQ(open((std::string("C:\\") + c.file).c_str(), id), 0u);
        EXPECT_EQ(events("mci-open").back()["device"], "ffmpeg");
        auto window = HWND(statusItem(id, MCI_ANIM_STATUS_HWND));
        ASSERT_TRUE(IsWindow(window));
        EXPECT_FALSE(IsWindowVisible(window)) << "shown at the play";
        RECT client{};
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, spec.width);
        EXPECT_EQ(client.bottom, spec.height);
        char title[64] = {};
        GetWindowText(window, title, sizeof title);
        EXPECT_STREQ(title, c.file);
        EXPECT_EQ(GetWindowWord(window, GWW_HWNDPARENT), 0) << "owned by nothing";

        // In steps of 10 ms from the play: 20 ms (half a picture) either side of the white picture's
        // time, which leaves room for the streams' start within a step, then a picture later.
        const uint32_t before = uint32_t((white[0] - 20) / 10 * 10);
        play(id);
        EXPECT_TRUE(IsWindowVisible(window));
        run(window, before);
        EXPECT_LT(middleLevel(window), 40) << "black before the white picture";
        EXPECT_GE(middleLevel(window), 0);
        run(window, 40);
        EXPECT_GT(middleLevel(window), 215) << "the white picture at " << white[0] << " ms";
        run(window, kClipPictureMs);
        EXPECT_LT(middleLevel(window), 40) << "black again after it";
        for (int step = 0; step < 200 && mode(id) == MCI_MODE_PLAY; ++step) run(window, 10);
        EXPECT_EQ(notifications(id), std::vector<int>{MCI_NOTIFY_SUCCESSFUL});
        if (!c.withSound) {
          EXPECT_NEAR(double(statusItem(id, MCI_STATUS_LENGTH)), 1000.0, 60.0) << "the pictures' length";
        }
        EXPECT_NEAR(double(statusItem(id, MCI_STATUS_POSITION)), 1000.0, 60.0) << "played to its end";
        run(window, 10);
        EXPECT_FALSE(IsWindowVisible(window)) << "taken away at the end";
        auto shownAndClosed = events("video-window");
        ASSERT_GE(shownAndClosed.size(), 2u);
        EXPECT_EQ(shownAndClosed.back()["state"], "closed");
        EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
        EXPECT_FALSE(IsWindow(window)) << "destroyed with the device";
        std::set<std::string> opened = watch.opened();
        opened.erase("win.ini");
        EXPECT_EQ(opened, std::set<std::string>{c.file}) << "a file besides the clip was opened";
      }();
    }
  }
};

// Each clip extension of old with a usual encoding.
TEST_F(VideoDevice, EachClipFormatShowsItsPicturesInItsWindowUntilItsEnd) {
  showsEachClip({
      {"clip.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac"},
      {"clip.avi", "-c:v mpeg4 -q:v 3 -c:a libmp3lame"},
      {"clip.mkv", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libopus"},
      {"clip.webm", "-c:v libvpx -b:v 200k -c:a libvorbis"},
      {"clip.mov", "-c:v mpeg4 -q:v 3 -c:a aac"},
      {"clip.mpg", "-c:v mpeg1video -q:v 3 -c:a mp2"},
      {"clip.wmv", "-c:v wmv2 -q:v 3 -c:a wmav2"},
  });
}

// The other containers people keep clips in, each reading its one file, under their usual
// extensions. NUT is given the device in win.ini.
TEST_F(VideoDevice, EveryContainerThatReadsOnlyItsOwnFileShowsItsPictures) {
  writeText("win.ini", "[mci extensions]\nnut=ffmpeg\n");
  showsEachClip({
      {"clip.ts", "-c:v mpeg2video -q:v 3 -c:a mp2"},
      {"clip.flv", "-c:v flv1 -q:v 3 -c:a libmp3lame"},
      {"clip.rm", "-c:v rv10 -q:v 3 -c:a ac3"},
      {"clip.ogv", "-c:v libtheora -q:v 7 -c:a libvorbis"},
      {"clip.3gp", "-c:v mpeg4 -q:v 3 -c:a aac"},
      {"clip.asf", "-c:v wmv1 -q:v 3 -c:a wmav1"},
      {"clip.nut", "-c:v mpeg4 -q:v 3 -c:a mp2"},
  });
}

// A win.ini written for Windows names its MPEG and AVI players: their clips reach the device that
// shows pictures, not the sound-only one.
TEST_F(VideoDevice, ClipsGivenToWindowsOwnVideoDevicesInWinIniShowTheirPictures) {
  writeText("win.ini", "[mci extensions]\nmpg=MPEGVideo\navi=AVIVideo\nwav=WaveAudio\n");
  EXPECT_EQ(mmsystem::mciTypeForExtension("wav"), "digitalaudio");
  showsEachClip({
      {"clip.mpg", "-c:v mpeg1video -q:v 3 -c:a mp2"},
      {"clip.avi", "-c:v mpeg4 -q:v 3 -c:a libmp3lame"},
  });
}

// Raw streams of pictures, without sound and without times of their own: each picture follows the
// one before at the stream's rate. Raw H.264 is given the device in win.ini.
TEST_F(VideoDevice, RawPictureStreamsPlayAtTheirRate) {
  writeText("win.ini", "[mci extensions]\nh264=ffmpeg\n");
  showsEachClip({
      {"elementary.mpg", "-c:v mpeg1video -q:v 3 -f mpeg1video", false},
      {"clip.m4v", "-c:v mpeg4 -q:v 3 -f m4v", false},
      {"clip.h264", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -f h264", false},
  });
}

// A picture is converted only when something reads the window (a display, this test), once
// however often it is read; a run where nothing reads converts none.
TEST_F(VideoDevice, PicturesAreConvertedOnlyWhenTheirWindowIsRead) {
  ClipSpec spec{.width = 96, .height = 64, .seconds = 1.0, .whitePictures = {kWhitePicture}};
  ASSERT_TRUE(makeClip(path("clip.mp4"), spec));
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\CLIP.MP4", id), 0u);
  auto window = HWND(statusItem(id, MCI_ANIM_STATUS_HWND));
  play(id);
  run(window, 300);
  ASSERT_GE(events("video-frame").size(), 5u);
  EXPECT_GE(middleLevel(window), 0) << "the picture shown, converted when read";
  EXPECT_GE(middleLevel(window), 0);
  ASSERT_EQ(mciSendCommand(id, MCI_STOP, 0, 0), 0u);
  play(id);
  run(window, 300);
  ASSERT_EQ(mciSendCommand(id, MCI_STOP, 0, 0), 0u);
  auto windows = events("video-window");
  ASSERT_EQ(windows.size(), 4u);
  EXPECT_EQ(windows[1]["state"], "closed");
  EXPECT_EQ(windows[1]["converted"], 1) << "one picture read twice";
  EXPECT_EQ(windows[3]["converted"], 1) << "none more while nothing read the window";
  EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
}

// The program's thread held back while the clock runs (its timer not delivered for 400 ms): the
// pictures that came due meanwhile are passed over, counted as dropped in the next picture's
// event and in the window's, and the clip keeps its time rather than slowing to show them.
TEST_F(VideoDevice, LatePicturesAreDroppedAndCountedWhenTheProgramIsHeldBack) {
  ClipSpec spec{.width = 64, .height = 48, .seconds = 1.5};
  ASSERT_TRUE(makeClip(path("clip.mp4"), spec));
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\CLIP.MP4", id), 0u);
  auto window = HWND(statusItem(id, MCI_ANIM_STATUS_HWND));
  play(id);
  run(window, 200);
  const size_t onTime = events("video-frame").size();
  for (const auto& frame : events("video-frame")) EXPECT_EQ(frame["dropped"], 0) << frame.dump();
  for (int step = 0; step < 40; ++step) runtime::advanceVirtualClock(10);
  run(window, 10);
  auto frames = events("video-frame");
  ASSERT_EQ(frames.size(), onTime + 1);
  const auto& late = frames.back();
  const int64_t previousPts = frames[onTime - 1]["pts_ms"];
  const int64_t pts = late["pts_ms"];
  EXPECT_GE(pts, 560);
  EXPECT_EQ(late["dropped"], (pts - previousPts + kClipPictureMs / 2) / kClipPictureMs - 1) << "each one between";
  EXPECT_NEAR(double(statusItem(id, MCI_STATUS_POSITION)), 610.0, 30.0) << "the clock did not slow";
  run(window, 100);
  for (size_t i = onTime + 1; i < events("video-frame").size(); ++i)
    EXPECT_EQ(events("video-frame")[i]["dropped"], 0) << "on time again";
  ASSERT_EQ(mciSendCommand(id, MCI_STOP, 0, 0), 0u);
  EXPECT_EQ(events("video-window").back()["dropped"], late["dropped"]);
  EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
}

// A clip without sound keeps time on the task clock: a pause holds its position and picture,
// and it ends after its last picture's time.
TEST_F(VideoDevice, AClipWithoutSoundRunsOnTheTaskClock) {
  ClipSpec spec{.width = 64,
                .height = 48,
                .seconds = 1.0,
                .whitePictures = {kWhitePicture},
                .withSound = false,
                .encoding = "-c:v mpeg4 -q:v 3"};
  ASSERT_TRUE(makeClip(path("silent.avi"), spec));
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\SILENT.AVI", id), 0u);
  auto window = HWND(statusItem(id, MCI_ANIM_STATUS_HWND));
  ASSERT_TRUE(IsWindow(window));
  EXPECT_NEAR(double(statusItem(id, MCI_STATUS_LENGTH)), 1000.0, 50.0);
  play(id);
  run(window, 410);
  EXPECT_GT(middleLevel(window), 215);
  ASSERT_EQ(mciSendCommand(id, MCI_PAUSE, 0, 0), 0u);
  DWORD paused = statusItem(id, MCI_STATUS_POSITION);
  run(window, 300);
  EXPECT_EQ(statusItem(id, MCI_STATUS_POSITION), paused);
  EXPECT_GT(middleLevel(window), 215) << "the picture stays while paused";
  play(id);
  run(window, 60);
  EXPECT_LT(middleLevel(window), 40) << "went on to the next picture";
  for (int step = 0; step < 200 && mode(id) == MCI_MODE_PLAY; ++step) run(window, 10);
  EXPECT_EQ(notifications(id).back(), MCI_NOTIFY_SUCCESSFUL);
  EXPECT_NEAR(double(statusItem(id, MCI_STATUS_POSITION)), 1000.0, 30.0);
  EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
}

// On the virtual clock the program's thread waits for each picture that is due; a picture
// decoder that hangs holds it no longer than the stall limit: the clip then ends failed, and the
// close leaves the worker behind without waiting. Let go, the worker ends and frees what it held.
TEST_F(VideoDevice, AHangingPictureDecoderEndsTheClipFailedAfterTheStallLimit) {
  using namespace std::chrono;
  ClipSpec spec{.width = 64, .height = 48, .seconds = 1.0, .withSound = false, .encoding = "-c:v mpeg4"};
  ASSERT_TRUE(makeClip(path("silent.avi"), spec));
  constexpr milliseconds kStallLimit{300};
  runtime::setWorkerStallLimit(kStallLimit);
  const ThreadCensus census;
  runtime::armFault("pictureStall", 1);
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\SILENT.AVI", id), 0u);
  auto window = HWND(statusItem(id, MCI_ANIM_STATUS_HWND));
  const auto started = steady_clock::now();
  play(id);
  for (int step = 0; step < 100 && mode(id) == MCI_MODE_PLAY; ++step) run(window, 10);
  const auto playedFor = steady_clock::now() - started;
  EXPECT_GE(playedFor, kStallLimit);
  EXPECT_LT(playedFor, seconds(5));
  EXPECT_EQ(mode(id), DWORD(MCI_MODE_STOP));
  EXPECT_EQ(notifications(id), std::vector<int>{MCI_NOTIFY_FAILURE});
  EXPECT_EQ(events("decode-stall").size(), 1u);
  const auto closing = steady_clock::now();
  EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
  EXPECT_LT(steady_clock::now() - closing, milliseconds(100));
  EXPECT_EQ(events("decode-worker-abandoned").size(), 1u);

  runtime::clearFaults();
  EXPECT_TRUE(census.backWithin(seconds(10))) << "the worker left behind did not end";
}

// Moved from outside (the desktop's position bar), a clip's sound and pictures go together: the
// clip is red with a low tone for 2 s and blue with a high one after, in one group of pictures
// from a key frame at the start, so that the worker decodes from the key frame and passes over
// the pictures before the place. Forward while playing, back while
// paused, then past the end, where the play ends with its one notice as it would have.
TEST_F(VideoDevice, ASeekMovesTheSoundAndThePicturesTogether) {
  struct Case {
    const char* file;
    const char* element;
    bool withSound;
    const char* encoding;
  } cases[] = {
      {"clip.mp4", "C:\\CLIP.MP4", true, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 250 -c:a aac"},
      {"silent.mkv", "C:\\SILENT.MKV", false, "-c:v mpeg4 -q:v 3 -g 250"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    [&] {
      ASSERT_TRUE(makeChangingClip(path(c.file), 4.0, 2.0, c.withSound, c.encoding));
      MCIDEVICEID id = 0;
      ASSERT_EQ(open(c.element, id), 0u);
      auto window = HWND(statusItem(id, MCI_ANIM_STATUS_HWND));
      ASSERT_TRUE(IsWindow(window));
      // `ms` of the clip in 10 ms steps, the window's timer after each: a clip with sound through
      // the mixer, whose output is returned; one without on the task clock.
      auto advance = [&](uint32_t ms) {
        std::vector<float> sound;
        for (uint32_t done = 0; done < ms; done += 10) {
          if (c.withSound) {
            std::vector<float> step = render(10);
            sound.insert(sound.end(), step.begin(), step.end());
          } else {
            runtime::advanceVirtualClock(10);
          }
          if (IsWindow(window)) SendMessage(window, WM_TIMER, kTickTimer, 0);
        }
        return sound;
      };
      auto positionMs = [] { return mmsystem::openDeviceTiming().positionUs.value_or(-1000) / 1000; };
      // The times of the pictures shown after the first `from`; none may have been passed over as
      // late (the worker goes to the place: the window does not race through the pictures to it).
      auto shownSince = [&](size_t from) {
        std::vector<int64_t> pts;
        auto frames = events("video-frame");
        for (size_t i = from; i < frames.size(); ++i) {
          pts.push_back(frames[i]["pts_ms"].get<int64_t>());
          EXPECT_EQ(frames[i]["dropped"], 0) << frames[i].dump();
        }
        return pts;
      };
      auto toneOf = [](const std::vector<float>& sound) { return toneHz(sound.data(), sound.size() / 2, 2); };

      play(id);
      std::vector<float> sound = advance(500);
      EXPECT_EQ(middleColour(window), "red");
      if (c.withSound) {
        EXPECT_NEAR(toneOf(sound), kToneBeforeHz, 50);
      }
      EXPECT_TRUE(mmsystem::openDeviceTiming().canSeek);

      // Forward while playing: the picture at 3 s is the next one shown, with the sound at 3 s.
      size_t seen = events("video-frame").size();
      ASSERT_TRUE(mmsystem::seekOpenDevice(3'000'000));
      EXPECT_EQ(mode(id), DWORD(MCI_MODE_PLAY));
      EXPECT_EQ(positionMs(), 3000);
      sound = advance(100);
      EXPECT_EQ(middleColour(window), "blue");
      std::vector<int64_t> shown = shownSince(seen);
      ASSERT_FALSE(shown.empty());
      EXPECT_NEAR(double(shown.front()), 3000, kClipPictureMs);
      EXPECT_GE(*std::min_element(shown.begin(), shown.end()), 3000 - kClipPictureMs) << "a picture from before";
      if (c.withSound) {
        EXPECT_NEAR(toneOf(sound), kToneAfterHz, 100);
      }
      EXPECT_NEAR(double(positionMs()), 3100, 10);

      // Back while paused: the pause holds at the new place, and the play goes on from there.
      ASSERT_EQ(mciSendCommand(id, MCI_PAUSE, 0, 0), 0u);
      ASSERT_TRUE(mmsystem::seekOpenDevice(1'000'000));
      EXPECT_EQ(mode(id), DWORD(MCI_MODE_PAUSE));
      EXPECT_EQ(positionMs(), 1000);
      seen = events("video-frame").size();
      play(id);
      sound = advance(100);
      EXPECT_EQ(middleColour(window), "red");
      shown = shownSince(seen);
      ASSERT_FALSE(shown.empty());
      EXPECT_NEAR(double(shown.front()), 1000, kClipPictureMs);
      if (c.withSound) {
        EXPECT_NEAR(toneOf(sound), kToneBeforeHz, 50);
      }

      // Past the end: the clip's end, its last picture, and the play's one SUCCESSFUL notice.
      ASSERT_TRUE(mmsystem::seekOpenDevice(99'000'000));
      for (int step = 0; step < 100 && mode(id) == MCI_MODE_PLAY; ++step) advance(10);
      EXPECT_EQ(notifications(id), (std::vector<int>{MCI_NOTIFY_ABORTED, MCI_NOTIFY_SUCCESSFUL}));
      EXPECT_NEAR(double(statusItem(id, MCI_STATUS_POSITION)), 4000, 60);
      EXPECT_GE(events("video-frame").back()["pts_ms"].get<int64_t>(), 4000 - 2 * kClipPictureMs);
      EXPECT_FALSE(mmsystem::seekOpenDevice(0)) << "an ended play stays ended";
      EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
    }();
  }
}

// The window closed from outside (its system menu): a clip with sound plays on unseen, one
// without ends at once.
TEST_F(VideoDevice, ClosingTheWindowEndsOnlyAClipWithoutSound) {
  struct Case {
    const char* element;
    bool withSound;
  } cases[] = {{"C:\\SOUND.AVI", true}, {"C:\\SILENT.AVI", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    [&] {
      ClipSpec spec{.width = 64, .height = 48, .seconds = 1.0, .withSound = c.withSound, .encoding = "-c:v mpeg4"};
      ASSERT_TRUE(makeClip(path(c.withSound ? "sound.avi" : "silent.avi"), spec));
      MCIDEVICEID id = 0;
      ASSERT_EQ(open(c.element, id), 0u);
      auto window = HWND(statusItem(id, MCI_ANIM_STATUS_HWND));
      play(id);
      run(window, 200);
      SendMessage(window, WM_CLOSE, 0, 0);
      EXPECT_FALSE(IsWindow(window));
      EXPECT_EQ(statusItem(id, MCI_ANIM_STATUS_HWND), 0u);
      EXPECT_EQ(mmsystem::openDisplayWindows(), 0);
      run(window, 20);
      EXPECT_EQ(mode(id), DWORD(c.withSound ? MCI_MODE_PLAY : MCI_MODE_STOP));
      EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
    }();
  }
}

// What the file holds decides, not its name: sound only in an .mp4 and sound with cover art in
// an .m4a show no window; pictures in a file named as sound show theirs.
TEST_F(VideoDevice, PicturesShowWhenTheFileHasAPictureStreamWhateverItsName) {
  ClipSpec soundOnly{.seconds = 0.5, .whitePictures = {}, .encoding = "-map 1 -c:a aac"};
  ASSERT_TRUE(makeClip(path("sound.mp4"), soundOnly));
  ClipSpec withCover{.width = 64,
                     .height = 48,
                     .seconds = 0.5,
                     .whitePictures = {},
                     .encoding = "-map 1 -map 0 -frames:v 1 -c:v mjpeg -disposition:v attached_pic -c:a aac -f mp4"};
  ASSERT_TRUE(makeClip(path("cover.m4a"), withCover));
  ClipSpec clip{.width = 64, .height = 48, .seconds = 0.5, .encoding = "-c:v mpeg4 -c:a aac -f mp4"};
  ASSERT_TRUE(makeClip(path("clip.m4a"), clip));
  struct Case {
    const char* element;
    bool window;
  } cases[] = {{"C:\\SOUND.MP4", false}, {"C:\\COVER.M4A", false}, {"C:\\CLIP.M4A", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    MCIDEVICEID id = 0;
    ASSERT_EQ(open(c.element, id), 0u);
    EXPECT_EQ(statusItem(id, MCI_ANIM_STATUS_HWND) != 0, c.window);
    EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
  }
}

// Clips cut short or with their middle overwritten: refused at the open, or played to an early
// end (successful or failed) in a bounded time; afterwards no descriptor, thread or window is held.
TEST_F(VideoDevice, DamagedAndTruncatedClipsEndWithNothingHeld) {
  std::mt19937 random(5);
  std::thread([] {}).join();  // a sanitizer starts its helper thread with the first thread
  const size_t threads = countEntries("/proc/self/task");
  struct Kind {
    const char* file;
    ClipSpec spec;
  } kinds[] = {
      {"clip.mp4", ClipSpec{.width = 64, .height = 48, .seconds = 1.0}},
      {"clip.avi", ClipSpec{.width = 64, .height = 48, .seconds = 1.0, .encoding = "-c:v mpeg4 -c:a libmp3lame"}},
      {"silent.mkv", ClipSpec{.width = 64,
                              .height = 48,
                              .seconds = 1.0,
                              .withSound = false,
                              .encoding = "-c:v libx264 -preset ultrafast"}},
  };
  for (const Kind& kind : kinds) {
    ASSERT_TRUE(makeClip(path(kind.file), kind.spec)) << kind.file;
    std::string whole;
    ASSERT_EQ(base::readRegularFile(path(kind.file).string(), whole, 1 << 24), base::FileProblem::None);
    for (const testdata::DamagedCopy& damage : testdata::damagedCopies(whole, random)) {
      SCOPED_TRACE(std::string(kind.file) + ", " + damage.name);
      [&] {
        std::string file = std::string("bad-") + kind.file;
        writeText(file, damage.bytes);
        const size_t descriptors = countEntries("/proc/self/fd");
        const size_t notified = events("mci-notify").size();
        MCIDEVICEID id = 0;
        MCIERROR error = open(("C:\\" + file).c_str(), id);
        if (error == 0) {
          auto window = HWND(statusItem(id, MCI_ANIM_STATUS_HWND));
          play(id);
          for (int step = 0; step < 300 && mode(id) == MCI_MODE_PLAY; ++step) run(window, 10);
          EXPECT_EQ(mode(id), DWORD(MCI_MODE_STOP)) << "still playing after 3 s";
          auto flags = notifications(id);
          ASSERT_EQ(flags.size(), 1u);
          EXPECT_TRUE(flags[0] == MCI_NOTIFY_SUCCESSFUL || flags[0] == MCI_NOTIFY_FAILURE) << flags[0];
          EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
          EXPECT_FALSE(IsWindow(window));
        } else {
          EXPECT_EQ(error, MCIERROR(MCIERR_INVALID_FILE));
          EXPECT_EQ(events("mci-notify").size(), notified);
        }
        EXPECT_EQ(mmsystem::openDisplayWindows(), 0);
        EXPECT_EQ(countEntries("/proc/self/fd"), descriptors) << "a descriptor is still open";
        EXPECT_EQ(countEntries("/proc/self/task"), threads) << "a decoding thread is still running";
      }();
    }
  }
}

}  // namespace
}  // namespace tl::test
