#include "mci_ffmpeg_video.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <variant>

#include "audio/audio_mixer.h"
#include "audio/output_delay.h"
#include "gdi/window_surface.h"
#include "kernel/resources.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"
#include "user/input.h"

namespace tl::mmsystem {
namespace {

constexpr const char* kWindowClass = "TonlarkVideo";
constexpr DWORD kWindowedStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
constexpr UINT kTickTimer = 1;
constexpr UINT kTickMs = 10;

// The presenter's address in the window's extra bytes, as two LONGs.
void storePresenter(HWND hwnd, VideoPresenter* presenter) {
  LONG halves[2];
  std::memcpy(halves, &presenter, sizeof presenter);
  SetWindowLong(hwnd, 0, halves[0]);
  SetWindowLong(hwnd, sizeof(LONG), halves[1]);
}

int widthOf(const RECT& rect) { return int(rect.right - rect.left); }
int heightOf(const RECT& rect) { return int(rect.bottom - rect.top); }

// The player's Pause and Continue buttons, as the program's MEDIACONTROLS resource names them
// for the desktop's media controls: pairs of a part's name and its control's ID.
std::optional<std::pair<int, int>> pauseAndContinueButtons() {
  std::vector<const res::DataResource*> found = res::findDataResources("MEDIACONTROLS");
  if (found.size() != 1) return std::nullopt;
  int pause = 0, resume = 0;
  const std::vector<res::DataValue>& values = found.front()->values;
  for (size_t i = 0; i + 1 < values.size(); i += 2) {
    const std::string* name = std::get_if<std::string>(&values[i]);
    const int64_t* id = std::get_if<int64_t>(&values[i + 1]);
    if (!name || !id) return std::nullopt;
    if (*name == "pause") pause = int(*id);
    if (*name == "continue") resume = int(*id);
  }
  if (!pause || !resume) return std::nullopt;
  return std::pair{pause, resume};
}

bool usable(HWND control) { return control && IsWindowVisible(control) && IsWindowEnabled(control); }

// Black pixels: the bars beside the picture.
void paintBlack(HWND hwnd, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  tl::gdi::drawIntoWindowSurface(hwnd, x, y, width, height, std::vector<uint32_t>(size_t(width) * height, 0));
}

}  // namespace

RECT letterbox(int pictureWidth, int pictureHeight, int clientWidth, int clientHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) return RECT{};
  int width = clientWidth, height = clientHeight;
  // Rounded to the nearest pixel: whichever side of the client area binds is filled.
  if (int64_t(clientWidth) * pictureHeight <= int64_t(clientHeight) * pictureWidth) {
    height = int((int64_t(clientWidth) * pictureHeight * 2 + pictureWidth) / (2 * int64_t(pictureWidth)));
  } else {
    width = int((int64_t(clientHeight) * pictureWidth * 2 + pictureHeight) / (2 * int64_t(pictureHeight)));
  }
  width = std::clamp(width, 1, clientWidth), height = std::clamp(height, 1, clientHeight);
  const int left = (clientWidth - width) / 2, top = (clientHeight - height) / 2;
  return RECT{left, top, left + width, top + height};
}

VideoPresenter* VideoPresenter::of(HWND hwnd) {
  LONG halves[2] = {GetWindowLong(hwnd, 0), GetWindowLong(hwnd, sizeof(LONG))};
  VideoPresenter* presenter;
  std::memcpy(&presenter, halves, sizeof presenter);
  return presenter;
}

LRESULT VideoPresenter::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  VideoPresenter* presenter = of(hwnd);
  switch (message) {
    case WM_TIMER:
      if (presenter) presenter->tick();
      return 0;
    case WM_SIZE:
      if (presenter && !IsIconic(hwnd)) presenter->resized();
      return 0;
    case WM_LBUTTONDBLCLK:
      if (presenter) presenter->toggleFullScreen();
      return 0;
    case WM_KEYDOWN:
      if (!presenter) return 0;
      if (wParam == VK_F11) presenter->toggleFullScreen();
      if (wParam == VK_ESCAPE) presenter->leaveFullScreen();
      if (wParam == VK_SPACE) presenter->pressPause();
      return 0;
    case WM_CHAR:
      if (presenter && (wParam == 'f' || wParam == 'F')) presenter->toggleFullScreen();
      return 0;
    case WM_DESTROY:
      // Closed from outside (its system menu, the end of the task): a clip with sound plays on
      // unseen; one without ends, as nothing is left to show or to time it.
      if (presenter) {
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
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = windowProc;
  windowClass.cbWndExtra = int(sizeof(VideoPresenter*));
  windowClass.lpszClassName = kWindowClass;
  RegisterClass(&windowClass);  // FALSE when an earlier clip of the task registered it
  int width = std::min(pictures->width(), tl::gdi::kMaxSurfaceSide);
  int height = std::min(pictures->height(), tl::gdi::kMaxSurfaceSide);
  HWND window = CreateWindow(kWindowClass, title.c_str(), kWindowedStyle, 0, 0, width, height, 0, 0, 0, nullptr);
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
                     {"width", widthOf(client)},
                     {"height", heightOf(client)},
                     {"state", state},
                     {"dropped", dropped_},
                     {"converted", converted_->load(std::memory_order_relaxed)}});
}

int64_t VideoPresenter::positionMs() const {
  if (hasSound_) {
    // What the listener has heard: the frames played less those the output still holds.
    const uint64_t played = clock_.soundFrames.load(std::memory_order_acquire);
    const uint64_t heard = played - std::min<uint64_t>(played, audio::outputDelayFrames());
    return int64_t(heard * 1000 / audio::kMixRateHz);
  }
  return playedMs_ + (running_ ? int64_t(runtime::nowMs() - startedAtMs_) : 0);
}

void VideoPresenter::seekTo(int64_t ms) {
  if (!pictures_->seek(ms)) return;  // the worker was given up on: its pictures have ended
  lastPtsMs_.reset();
  if (hasSound_) return;
  playedMs_ = ms;
  startedAtMs_ = runtime::nowMs();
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
  leaveFullScreen();
  ShowWindow(window_, SW_HIDE);
  onScreen_ = false;
  logWindow("closed");
}

void VideoPresenter::draw(bool withBars) {
  if (!window_) return;
  RECT client{};
  GetClientRect(window_, &client);
  const int clientW = std::clamp(widthOf(client), 1, tl::gdi::kMaxSurfaceSide);
  const int clientH = std::clamp(heightOf(client), 1, tl::gdi::kMaxSurfaceSide);
  const RECT picture = letterbox(pictures_->width(), pictures_->height(), clientW, clientH);
  // The bars: the whole client black at once, so that the display sees one opaque surface that
  // each new picture then only changes in part.
  if (withBars) paintBlack(window_, 0, 0, clientW, clientH);
  if (!shown_) return;
  // Converted only when something reads the window's pixels: a run without a screen converts none.
  tl::gdi::showPictureInWindow(
      window_, int(picture.left), int(picture.top), widthOf(picture), heightOf(picture),
      [shown = shown_, converted = converted_](uint32_t* pixels, ptrdiff_t stride, int width, int height) {
        converted->fetch_add(1, std::memory_order_relaxed);
        return shown->toRgb(width, height, pixels, stride);
      });
}

void VideoPresenter::resized() {
  RECT client{};
  GetClientRect(window_, &client);
  if (widthOf(client) == widthOf(client_) && heightOf(client) == heightOf(client_)) return;
  // What the surface held beyond a smaller client area is let go with it.
  if (widthOf(client) < widthOf(client_) || heightOf(client) < heightOf(client_)) tl::gdi::forgetWindowSurface(window_);
  client_ = client;
  draw(true);
  if (!onScreen_) return;
  const RECT picture = letterbox(pictures_->width(), pictures_->height(), widthOf(client), heightOf(client));
  runtime::logEvent(
      {{"event", "video-size"},
       {"id", deviceId_},
       {"width", widthOf(client)},
       {"height", heightOf(client)},
       {"picture", runtime::LogList{int(picture.left), int(picture.top), widthOf(picture), heightOf(picture)}},
       {"full_screen", windowed_.has_value()}});
}

void VideoPresenter::toggleFullScreen() {
  if (!window_) return;
  if (windowed_) return leaveFullScreen();
  Windowed windowed;
  windowed.style = GetWindowLong(window_, GWL_STYLE);
  GetWindowRect(window_, &windowed.rect);
  windowed_ = windowed;
  // A window without a frame, maximized, is shown over the whole screen.
  const LONG keep = windowed.style & LONG(WS_VISIBLE | WS_DISABLED);
  SetWindowLong(window_, GWL_STYLE, keep | LONG(WS_POPUP | WS_MAXIMIZE));
  SetWindowPos(window_, 0, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void VideoPresenter::leaveFullScreen() {
  if (!window_ || !windowed_) return;
  const Windowed windowed = *std::exchange(windowed_, std::nullopt);
  const LONG keep = GetWindowLong(window_, GWL_STYLE) & LONG(WS_VISIBLE | WS_DISABLED);
  SetWindowLong(window_, GWL_STYLE, (windowed.style & ~LONG(WS_VISIBLE | WS_DISABLED)) | keep);
  SetWindowPos(window_, 0, int(windowed.rect.left), int(windowed.rect.top), widthOf(windowed.rect),
               heightOf(windowed.rect), SWP_NOZORDER | SWP_NOACTIVATE);
}

void VideoPresenter::pressPause() {
  auto buttons = pauseAndContinueButtons();
  if (!buttons || !IsWindow(player_)) return;
  if (usable(GetDlgItem(player_, buttons->first))) {
    user::pressButton(player_, buttons->first);
  } else if (usable(GetDlgItem(player_, buttons->second))) {
    user::pressButton(player_, buttons->second);
  }
}

void VideoPresenter::tick() {
  if (!running_) return;
  if (hasSound_ && clock_.soundEnded.load(std::memory_order_acquire)) return takeAway();
  const int64_t now = positionMs();
  // Without a real-time deadline the worker is waited for, so that every run shows the same pictures.
  size_t passedOver = 0;
  if (auto picture = pictures_->takeDue(now, runtime::clockIsVirtual(), &passedOver)) {
    dropped_ += passedOver;
    const int64_t pts = picture->ptsMs();
    shown_ = std::move(picture);
    RECT client{};
    if (window_) GetClientRect(window_, &client);
    // The bars are painted with the first picture and whenever the client area changed since.
    const bool newSize = widthOf(client) != widthOf(client_) || heightOf(client) != heightOf(client_);
    client_ = client;
    draw(newSize);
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
