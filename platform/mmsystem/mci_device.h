// One open MCI device: its mode, its pending notification and the renderer that makes its sound.
// The device is the mixer's voice; the program's thread sends it commands while the audio
// thread renders it, both under one lock, so a notification is raised exactly once and in order.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <mmsystem.h>

#include "audio/audio_mixer.h"
#include "notifications.h"
#include "runtime/media_tags.h"

namespace tl::mmsystem {

// What a device type plays. Called only under its device's lock.
class MciRenderer {
 public:
  virtual ~MciRenderer() = default;
  // Plays on from the current position; an MCI error when it cannot.
  virtual MCIERROR start() = 0;
  // Stops where it is (pause and stop alike); the position is kept.
  virtual void halt() = 0;
  // Adds `frames` stereo frames to `mix`.
  virtual void render(float* mix, size_t frames) = 0;
  // False once halted or at the end of the element.
  virtual bool playing() const = 0;
  // The element broke off: its play ends with MCI_NOTIFY_FAILURE.
  virtual bool failed() const = 0;
  // The device's own status items (the mode is answered by MciDevice).
  virtual MCIERROR statusItem(DWORD item, DWORD& value) = 0;
  // The window the device shows its picture in; 0 for a device of sound only.
  virtual HWND displayWindow() const { return 0; }
  // The device's ID, once the device exists (for the events the renderer logs).
  virtual void attach(MCIDEVICEID id) { (void)id; }
  // A stop, as opposed to a pause: a renderer that shows pictures takes its window away.
  virtual void stopped() {}
  // A play asked to be notified in `window` (the program's): a display window's keys act there.
  virtual void reportsTo(HWND window) { (void)window; }
  // The frame (at the mixer's rate) the play has reached; none when the type does not keep one.
  virtual std::optional<uint64_t> positionFrames() const { return std::nullopt; }
  // Moves the play to `frame` without changing its mode or its notification; false when the
  // element cannot seek, or its play has already reached the end.
  virtual bool seekTo(uint64_t frame) {
    (void)frame;
    return false;
  }
  // seekTo can move the play now.
  virtual bool canSeek() const { return false; }
  // The element's length in frames for the desktop, where the type's status does not answer it
  // (a MIDI file's, through its tempo map); none when unknown.
  virtual std::optional<uint64_t> playLengthFrames() const { return std::nullopt; }
};

enum class MciMode { Stopped, Playing, Paused };

class MciDevice final : public audio::AudioSource {
 public:
  // `tags` reads the element's tags (none: the type reads none).
  MciDevice(MCIDEVICEID id, std::string type, std::unique_ptr<MciRenderer> renderer,
            std::function<runtime::MediaTags()> tags = {});

  MCIDEVICEID id() const { return id_; }
  const std::string& type() const { return type_; }
  // Program side: the element's tags, made valid; empty when the type reads none.
  runtime::MediaTags tags() const { return tags_ ? runtime::validTags(tags_()) : runtime::MediaTags{}; }
  // Program side: the renderer's display window, 0 for none.
  HWND displayWindow();

  // Program side. `notifyWindow` is the callback window of a command flagged MCI_NOTIFY, else 0.
  // A play interrupted by a later play with MCI_NOTIFY is notified SUPERSEDED; by a pause,
  // SUPERSEDED when the pause asks for its own notification and ABORTED otherwise; by a stop,
  // ABORTED. A stop while paused notifies the paused play's window ABORTED: its play is over.
  MCIERROR play(HWND notifyWindow);
  MCIERROR pause(HWND notifyWindow);
  MCIERROR stop();
  MCIERROR status(DWORD item, DWORD& value);
  MciMode mode();
  // Program side: the renderer's position and seek (MciRenderer), under the device's lock.
  std::optional<uint64_t> positionFrames();
  bool seekTo(uint64_t frame);
  bool canSeek();
  std::optional<uint64_t> playLengthFrames();
  // Waits until the running play ends (MCI_WAIT). On the virtual clock this moves the clock on;
  // MCIERR_NO_AUDIO_OUTPUT (and the play stopped) when no audio driver renders the device.
  MCIERROR waitForPlayEnd();
  // Silences the device and drops its pending notifications; the caller then takes it out of the mixer.
  void close();

  // Audio side.
  void render(float* mix, size_t frames) override;
  size_t framesPlayed(size_t frames) const override;

 private:
  MCIERROR startPlay(NotificationBatch& out, HWND notifyWindow);
  // MM_MCINOTIFY for `window`: the program side adds it to its command's batch, sent once the
  // lock is released; the audio side raises it.
  Notification notification(HWND window, UINT flags) const;
  void notify(NotificationBatch& out, HWND window, UINT flags) const;

  const MCIDEVICEID id_;
  const std::string type_;
  const std::function<runtime::MediaTags()> tags_;
  std::mutex mutex_;
  std::condition_variable playEnded_;
  std::unique_ptr<MciRenderer> renderer_;
  MciMode mode_ = MciMode::Stopped;
  HWND playWindow_ = 0;    // the window awaiting the running play's notification
  HWND pausedWindow_ = 0;  // the window of the play that a pause interrupted
  uint64_t framesRendered_ = 0;
  size_t played_ = 0;  // audio side: frames of the last render while playing
};

}  // namespace tl::mmsystem
