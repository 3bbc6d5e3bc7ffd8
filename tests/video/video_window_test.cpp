// A clip's display window as a user handles it, in-process on the virtual clock: sized from
// outside, the picture keeps its proportions between black bars (also while paused); full screen
// and back by each of its inputs. The clip is red, 16:9, so that picture and bars differ.
#include <windows.h>

#include <string>

#include "gdi/window_surface.h"
#include "mci/mci_fixture.h"
#include "mmsystem/mci_ffmpeg_video.h"
#include "user/input.h"
#include "video/clip_files.h"

namespace tl::test {
namespace {

constexpr UINT kTickTimer = 1;
constexpr int kWidth = 192, kHeight = 108;

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class VideoWindow : public MciFixture {
 protected:
  void SetUp() override {
    MciFixture::SetUp();
    ClipSpec spec{.width = kWidth,
                  .height = kHeight,
                  .seconds = 2.0,
                  .whitePictures = {},
                  .encoding = "-c:v mpeg4 -q:v 2 -c:a aac",
                  .background = "red"};
    ASSERT_TRUE(makeClip(path("red.mp4"), spec));
    ASSERT_EQ(open("C:\\RED.MP4", id_), 0u);
    window_ = HWND(statusItem(id_, MCI_ANIM_STATUS_HWND));
    ASSERT_TRUE(IsWindow(window_));
    MCI_PLAY_PARMS parms{};
    ASSERT_EQ(mciSendCommand(id_, MCI_PLAY, 0, DWORD_PTR(&parms)), 0u);
    run(100);
  }

  void TearDown() override {
    if (id_) {
      EXPECT_EQ(mciSendCommand(id_, MCI_CLOSE, 0, 0), 0u);
    }
    MciFixture::TearDown();
  }

  void run(uint32_t ms) {
    for (uint32_t done = 0; done < ms; done += 10) {
      runtime::advanceVirtualClock(10);
      if (IsWindow(window_)) SendMessage(window_, WM_TIMER, kTickTimer, 0);
    }
  }

  RECT client() const {
    RECT rect{};
    GetClientRect(window_, &rect);
    return rect;
  }

  // What the window shows at a point of its client area: 'r' for the red picture, 'k' for a black
  // bar, '?' for anything else (nothing drawn there).
  char shownAt(int x, int y) const {
    char seen = '?';
    tl::gdi::withWindowSurface(window_, [&](const tl::gdi::WindowSurface& surface) {
      const uint32_t pixel = surface.pixel(x, y);
      const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
      if (pixel >> 24 == 0) return;
      if (r > 200 && g < 60 && b < 60) seen = 'r';
      if (r == 0 && g == 0 && b == 0) seen = 'k';
    });
    return seen;
  }

  // The picture fills `picture` of the client area, and black fills the rest up to its edges.
  void expectPictureIn(const RECT& picture) {
    const RECT area = client();
    const int midX = int(picture.left + picture.right) / 2, midY = int(picture.top + picture.bottom) / 2;
    EXPECT_EQ(shownAt(midX, midY), 'r') << "the picture's middle";
    EXPECT_EQ(shownAt(int(picture.left) + 1, int(picture.top) + 1), 'r') << "the picture's first corner";
    EXPECT_EQ(shownAt(int(picture.right) - 2, int(picture.bottom) - 2), 'r') << "the picture's last corner";
    if (picture.left > 0) {
      EXPECT_EQ(shownAt(0, midY), 'k') << "the left bar";
      EXPECT_EQ(shownAt(int(area.right) - 1, midY), 'k') << "the right bar";
    }
    if (picture.top > 0) {
      EXPECT_EQ(shownAt(midX, 0), 'k') << "the top bar";
      EXPECT_EQ(shownAt(midX, int(area.bottom) - 1), 'k') << "the bottom bar";
    }
    auto size = events("video-size");
    ASSERT_FALSE(size.empty());
    EXPECT_EQ(size.back()["picture"], Json::array({picture.left, picture.top, picture.right - picture.left,
                                                    picture.bottom - picture.top}));
  }

  MCIDEVICEID id_ = 0;
  HWND window_ = 0;
};

// The window manager sizes the window (its frame is a sizing one); each size shows the picture at
// the largest size of its proportions, centred between black bars. Paused, the frozen picture is
// drawn again at the new size.
TEST_F(VideoWindow, ThePictureKeepsItsProportionsBetweenBlackBarsAtEverySize) {
  EXPECT_TRUE(GetWindowLong(window_, GWL_STYLE) & WS_THICKFRAME);
  struct Case {
    int width, height;
    RECT picture;
    bool paused;
  } cases[] = {
      {384, 216, {0, 0, 384, 216}, false},   // the same proportions, larger
      {384, 108, {96, 0, 288, 108}, false},  // wider: bars left and right
      {192, 300, {0, 96, 192, 204}, false},  // taller: bars above and below
      {100, 100, {0, 22, 100, 78}, false},   // smaller: 56.25 rows round to 56
      {300, 300, {0, 65, 300, 234}, true},   // paused: 168.75 rows round to 169
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    if (c.paused) {
      ASSERT_EQ(mciSendCommand(id_, MCI_PAUSE, 0, 0), 0u);
    }
    ASSERT_EQ(user::resizeWindow(window_, c.width, c.height), user::InputRefusal::None);
    if (!c.paused) run(40);
    EXPECT_EQ(client().right, c.width);
    EXPECT_EQ(client().bottom, c.height);
    auto size = events("video-size");
    ASSERT_FALSE(size.empty());
    EXPECT_EQ(size.back()["width"], c.width);
    EXPECT_EQ(size.back()["height"], c.height);
    EXPECT_EQ(size.back()["full_screen"], false);
    expectPictureIn(c.picture);
  }
}

// Each way into full screen and out of it: the window loses its frame and covers the screen
// (1024 x 768 here), the picture across it between bars; back, it has its frame, place and size again.
TEST_F(VideoWindow, FullScreenAndBackByDoubleClickF11AndF) {
  ASSERT_EQ(user::resizeWindow(window_, 320, 180), user::InputRefusal::None);
  RECT windowed{};
  GetWindowRect(window_, &windowed);
  const LONG framed = GetWindowLong(window_, GWL_STYLE);
  struct Input {
    const char* name;
    UINT message;
    WPARAM wParam;
  } inputs[] = {
      {"F11", WM_KEYDOWN, VK_F11}, {"f", WM_CHAR, 'f'}, {"F", WM_CHAR, 'F'}, {"double click", WM_LBUTTONDBLCLK, 1}};
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    SendMessage(window_, input.message, input.wParam, 0);
    run(40);
    const LONG style = GetWindowLong(window_, GWL_STYLE);
    EXPECT_TRUE(style & WS_MAXIMIZE);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_EQ(client().right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(client().bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(events("video-size").back()["full_screen"], true);
    expectPictureIn(RECT{0, 96, 1024, 672});

    SendMessage(window_, input.message, input.wParam, 0);
    run(40);
    RECT back{};
    GetWindowRect(window_, &back);
    EXPECT_EQ(GetWindowLong(window_, GWL_STYLE), framed);
    EXPECT_TRUE(sameRect(back, windowed));
    EXPECT_EQ(events("video-size").back()["full_screen"], false);
    expectPictureIn(RECT{0, 0, 320, 180});
  }
  // Escape leaves full screen, and does nothing outside it.
  const size_t sizes = events("video-size").size();
  SendMessage(window_, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(events("video-size").size(), sizes);
  SendMessage(window_, WM_KEYDOWN, VK_F11, 0);
  SendMessage(window_, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(GetWindowLong(window_, GWL_STYLE), framed);
  // A stop takes the window away framed, so that it comes back so.
  SendMessage(window_, WM_KEYDOWN, VK_F11, 0);
  ASSERT_EQ(mciSendCommand(id_, MCI_STOP, 0, 0), 0u);
  EXPECT_FALSE(IsWindowVisible(window_));
  EXPECT_EQ(GetWindowLong(window_, GWL_STYLE) & ~WS_VISIBLE, framed & ~WS_VISIBLE);
}

// The largest rectangle of the picture's proportions in a client area, centred, to the nearest pixel.
TEST(Letterbox, FillsTheSideThatBindsAndCentresTheOther) {
  struct Case {
    int pictureW, pictureH, clientW, clientH;
    RECT expected;
  } cases[] = {
      {16, 9, 1920, 1080, {0, 0, 1920, 1080}},  {16, 9, 1024, 768, {0, 96, 1024, 672}},
      {4, 3, 1920, 1080, {240, 0, 1680, 1080}}, {640, 480, 1, 1, {0, 0, 1, 1}},
      {1, 1000, 100, 100, {49, 0, 50, 100}},    {0, 0, 100, 100, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    RECT got = mmsystem::letterbox(c.pictureW, c.pictureH, c.clientW, c.clientH);
    EXPECT_TRUE(sameRect(got, c.expected)) << c.pictureW << "x" << c.pictureH << " in " << c.clientW << "x"
                                              << c.clientH << ": " << got.left << "," << got.top << ","
                                              << got.right << "," << got.bottom;
  }
}

}  // namespace
}  // namespace tl::test
