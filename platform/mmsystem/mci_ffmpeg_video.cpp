#include "mci_ffmpeg_video.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "audio/audio_mixer.h"
#include "gdi/window_surface.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"

namespace tl::mmsystem {
namespace {

constexpr const char* kWindowClass = "TonlarkVideo";
constexpr UINT kTickTimer = 1;
constexpr UINT kTickMs = 10;

// The presenter's address in the window's extra bytes, as two LONGs.
void storePresenter(HWND hwnd, VideoPresenter* presenter) {
  LONG halves[2];
  std::memcpy(halves, &presenter, sizeof presenter);
  SetWindowLong(hwnd, 0, halves[0]);
  SetWindowLong(hwnd, sizeof(LONG), halves[1]);
}

}  // namespace

VideoPresenter* VideoPresenter::of(HWND hwnd) {
  LONG halves[2] = {GetWindowLong(hwnd, 0), GetWindowLong(hwnd, sizeof(LONG))};
  VideoPresenter* presenter;
  std::memcpy(&presenter, halves, sizeof presenter);
  return presenter;
}

LRESULT VideoPresenter::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (VideoPresenter* presenter = of(hwnd)) presenter->tick();
      return 0;
    case WM_DESTROY:
      // Closed from outside (its system menu, the end of the task): a clip with sound plays on
      // unseen; one without ends, as nothing is left to show or to time it.
      if (VideoPresenter* presenter = of(hwnd)) {
        if (presenter->onScreen_) presenter->logWindow("closed");
        presenter->onScreen_ = false;
        presenter->window_ = 0;
        if (!presenter->hasSound_) presenter->clock_.picturesEnded.store(true, std::memory_order_release);
      }
      tl::gdi::forgetWindowSurface(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

std::unique_ptr<VideoPresenter> VideoPresenter::create(std::unique_ptr<host::ffmpeg::BackgroundVideoDecoder> pictures,
                                                       const std::string& title, MediaClock& clock, bool hasSound) {
  static_assert(sizeof(VideoPresenter*) == 2 * sizeof(LONG));
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.cbWndExtra = int(sizeof(VideoPresenter*));
  windowClass.lpszClassName = kWindowClass;
  RegisterClass(&windowClass);  // FALSE when an earlier clip of the task registered it
  int width = std::min(pictures->width(), tl::gdi::kMaxSurfaceSide);
  int height = std::min(pictures->height(), tl::gdi::kMaxSurfaceSide);
  HWND window = CreateWindow(kWindowClass, title.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0,
                             0, width, height, 0, 0, 0, nullptr);
  if (!window) return nullptr;
  std::unique_ptr<VideoPresenter> presenter(new VideoPresenter(std::move(pictures), clock, hasSound));
  presenter->window_ = window;
  storePresenter(window, presenter.get());
  return presenter;
}

VideoPresenter::VideoPresenter(std::unique_ptr<host::ffmpeg::BackgroundVideoDecoder> pictures, MediaClock& clock,
                               bool hasSound)
    : pictures_(std::move(pictures)), clock_(clock), hasSound_(hasSound) {}

VideoPresenter::~VideoPresenter() {
  if (!window_) return;
  HWND window = window_;
  takeAway();
  storePresenter(window, nullptr);
  DestroyWindow(window);
}

void VideoPresenter::logWindow(const char* state) {
  RECT client{};
  GetClientRect(window_, &client);
  runtime::logEvent({{"event", "video-window"},
                     {"id", deviceId_},
                     {"width", client.right - client.left},
                     {"height", client.bottom - client.top},
                     {"state", state},
                     {"dropped", dropped_},
                     {"converted", converted_->load(std::memory_order_relaxed)}});
}

int64_t VideoPresenter::positionMs() const {
  if (hasSound_) return int64_t(clock_.soundFrames.load(std::memory_order_acquire) * 1000 / audio::kMixRateHz);
  return playedMs_ + (running_ ? int64_t(runtime::nowMs() - startedAtMs_) : 0);
}

void VideoPresenter::start() {
  if (running_) return;
  if (window_ && !onScreen_) {
    ShowWindow(window_, SW_SHOWNA);
    onScreen_ = true;
    logWindow("shown");
  }
  startedAtMs_ = runtime::nowMs();
  running_ = true;
  if (window_) SetTimer(window_, kTickTimer, kTickMs, nullptr);
  tick();
}

void VideoPresenter::halt() {
  if (!running_) return;
  playedMs_ = positionMs();
  running_ = false;
  if (window_) KillTimer(window_, kTickTimer);
}

void VideoPresenter::takeAway() {
  halt();
  if (!window_ || !onScreen_) return;
  ShowWindow(window_, SW_HIDE);
  onScreen_ = false;
  logWindow("closed");
}

void VideoPresenter::tick() {
  if (!running_) return;
  if (hasSound_ && clock_.soundEnded.load(std::memory_order_acquire)) return takeAway();
  const int64_t now = positionMs();
  // Without a real-time deadline the worker is waited for, so that every run shows the same pictures.
  size_t passedOver = 0;
  if (std::shared_ptr<host::ffmpeg::DecodedPicture> picture =
          pictures_->takeDue(now, runtime::clockIsVirtual(), &passedOver)) {
    dropped_ += passedOver;
    // At its own size, and only when something reads the window's pixels: a run without a screen
    // converts none.
    if (window_)
      tl::gdi::showPictureInWindow(
          window_, pictures_->width(), pictures_->height(),
          [picture, converted = converted_](uint32_t* pixels, ptrdiff_t stride, int width, int height) {
            converted->fetch_add(1, std::memory_order_relaxed);
            return picture->toRgb(width, height, pixels, stride);
          });
    const int64_t pts = picture->ptsMs();
    if (lastPtsMs_ && pts > *lastPtsMs_) pictureMs_ = pts - *lastPtsMs_;
    lastPtsMs_ = pts;
    runtime::logEvent({{"event", "video-frame"},
                       {"id", deviceId_},
                       {"pts_ms", pts},
                       {"time_ms", runtime::nowMs()},
                       {"dropped", uint64_t(passedOver)}});
  }
  // A clip without sound ends when its last picture has been on the screen for its time.
  if (!hasSound_ && pictures_->finished() && now >= lastPtsMs_.value_or(0) + pictureMs_) {
    clock_.picturesFailed.store(pictures_->failed(), std::memory_order_relaxed);
    clock_.picturesEnded.store(true, std::memory_order_release);
    takeAway();
  }
}

}  // namespace tl::mmsystem
