// The picture side of the "ffmpeg" device for a clip with a picture stream: its display window
// (a sizable top-level window owned by nothing, first sized to the picture, titled with the file
// name) and the pictures shown in it, each when its time comes on the clip's clock: the sound
// heard so far (the sound played less what the output has yet to let be heard), or for a clip
// without sound the task clock while it plays. A seek empties the worker's queue and the next
// picture shown is the one at the new place. Everything here runs on the program's thread; a
// timer of the window's brings the pictures while the clip plays. Each picture shown is placed at
// the largest size of its proportions that the window's client area holds, centred between black
// bars, and converted to it only when something reads the window's surface (a display that draws
// it); pictures passed over never are.
//
// The window as a user handles it: its frame resizes it; a double click, F11 or F makes it full
// screen and back, Escape leaves full screen; Space presses the player's own Pause or Continue
// button (the window the play reports to, its buttons as the program's MEDIACONTROLS resource
// names them), so that the player's state and the desktop's media controls follow. Closing it
// closes only the window: a clip with sound plays on unseen.
//
// Events: {"event":"video-window","id":1,"width":320,"height":240,"state":"shown","dropped":0,
// "converted":0} when the window goes on the screen and "state":"closed" when it leaves it (stop,
// end, close), with the pictures passed over as late and those converted so far;
// {"event":"video-frame","id":1,"pts_ms":1040,"time_ms":4540,"dropped":0} for each picture
// shown: its time in the clip, the task clock's when it was shown, and how many pictures due
// before it were passed over (late) since the last one shown; and
// {"event":"video-size","id":1,"width":1024,"height":768,"picture":[0,96,1024,576],"full_screen":true}
// when the window's client area changes size while it is on the screen: the picture's place in it.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/ffmpeg/background_video.h"

namespace tl::mmsystem {

// What the audio side and the program's side of a clip tell each other.
struct MediaClock {
  std::atomic<uint64_t> soundFrames{0};  // frames of sound played at the mixer's rate
  std::atomic<bool> soundEnded{false};
  std::atomic<bool> picturesEnded{false};  // a clip without sound: its last picture has had its time
  std::atomic<bool> picturesFailed{false};  // with picturesEnded: the pictures broke off
};

class VideoPresenter {
 public:
  // Null when the window cannot be made. `hasSound`: the clip's clock is `clock.soundFrames`.
  static std::unique_ptr<VideoPresenter> create(std::unique_ptr<host::ffmpeg::BackgroundVideoDecoder> pictures,
                                                const std::string& title, MediaClock& clock, bool hasSound);
  // Destroys the window.
  ~VideoPresenter();
  VideoPresenter(const VideoPresenter&) = delete;
  VideoPresenter& operator=(const VideoPresenter&) = delete;

  // 0 once the window has been destroyed.
  HWND window() const { return window_; }
  void attach(MCIDEVICEID id) { deviceId_ = id; }
  // Puts the window on the screen (the first time, and after a stop) and lets the pictures run.
  void start();
  // Freezes the picture where it is.
  void halt();
  // Stop or end: the window leaves the screen; a later play brings it back.
  void takeAway();
  // The window the plays report to: the player, whose Pause and Continue Space presses.
  void setPlayerWindow(HWND player) { player_ = player; }
  // Where the clip's clock stands, in milliseconds.
  int64_t positionMs() const;
  int64_t durationMs() const { return pictures_->durationMs(); }
  bool canSeek() const { return pictures_->canSeek(); }
  // Moves the pictures to `ms` (the sound, if any, has moved there): the picture shown stays until
  // the one at `ms` is due; a clip without sound keeps its time from `ms`. Makes no USER call.
  void seekTo(int64_t ms);

 private:
  VideoPresenter(std::unique_ptr<host::ffmpeg::BackgroundVideoDecoder> pictures, MediaClock& clock, bool hasSound);
  static LRESULT windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static VideoPresenter* of(HWND hwnd);
  void tick();
  void logWindow(const char* state);
  // The picture shown, at the size and place the client area gives it now; `withBars` paints
  // the bars beside it too.
  void draw(bool withBars);
  // WM_SIZE: the bars and the picture again.
  void resized();
  void toggleFullScreen();
  void leaveFullScreen();
  // Space: the player's Pause while it plays, its Continue while it is paused.
  void pressPause();

  std::unique_ptr<host::ffmpeg::BackgroundVideoDecoder> pictures_;
  MediaClock& clock_;
  const bool hasSound_;
  HWND window_ = 0;
  MCIDEVICEID deviceId_ = 0;
  bool running_ = false;
  bool onScreen_ = false;
  uint64_t startedAtMs_ = 0;  // the task clock when the clip last started (a clip without sound)
  int64_t playedMs_ = 0;      // the clip's time when it last halted (a clip without sound)
  std::optional<int64_t> lastPtsMs_;
  int64_t pictureMs_ = 40;  // the time between the last two pictures
  std::shared_ptr<host::ffmpeg::DecodedPicture> shown_;  // drawn again when the window's size changes
  uint64_t dropped_ = 0;                                 // pictures passed over as late
  // Pictures converted for a reader of the window's surface, on whichever thread read it.
  std::shared_ptr<std::atomic<uint64_t>> converted_ = std::make_shared<std::atomic<uint64_t>>(0);
  RECT client_{};  // the client area the bars were last painted for
  HWND player_ = 0;
  // While full screen: the window's style and place before it.
  struct Windowed {
    LONG style = 0;
    RECT rect{};
  };
  std::optional<Windowed> windowed_;
};

// The largest rectangle of a picture's proportions that a client area holds, centred in it.
RECT letterbox(int pictureWidth, int pictureHeight, int clientWidth, int clientHeight);

}  // namespace tl::mmsystem
