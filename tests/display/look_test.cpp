// How the sdl display draws an edit field: scrolled to keep the caret in view, and a text the
// program sets shown from its start.
#include <gtest/gtest.h>

#include "display/font_fixture.h"
#include "gdi/window_surface.h"
#include "host/sdl/look.h"
#include "support/task.h"

namespace tl::host::sdl {
namespace {

class EditLookTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    field_.hwnd = kField;
    field_.kind = tl::user::ControlKind::Edit;
    field_.className = "Edit";
    field_.style = WS_BORDER;
    field_.pixels = RECT{0, 0, 60, 20};
    field_.focused = true;
  }

  // Draws the dialog with the field showing `text`, the caret at `caret`, `textSets` texts set
  // by the program so far; the field's scroll offset afterwards.
  int paint(const std::string& text, int caret, unsigned textSets) {
    field_.text = text;
    field_.selStart = field_.selEnd = caret;
    field_.textSets = textSets;
    tl::user::WindowView dialog;
    dialog.pixels = RECT{0, 0, 80, 30};
    dialog.controls = {field_};
    Canvas canvas(80, 30);
    paintClient(canvas, 0, 0, dialog, *font_, font_->height(), 1, state_);
    return state_.editScroll[kField].offset;
  }

  static constexpr HWND kField = static_cast<HWND>(0x42);
  tl::user::ControlView field_;
  ViewState state_;
};

TEST_F(EditLookTest, TheCaretStaysInViewAndASetTextShowsFromItsStart) {
  const std::string path = "C:\\MUSIC\\COLLECTION\\ARCHIVE\\";
  int typedEnd = paint(path, static_cast<int>(path.size()), 0);
  EXPECT_GT(typedEnd, 0) << "typing past the right edge scrolls the text";
  EXPECT_EQ(paint("*.wav", 5, 1), 0) << "the program's new text, caret at its end, shows from its start";
  EXPECT_EQ(paint(path, static_cast<int>(path.size()), 2), 0) << "even when it is wider than the field";
  EXPECT_GT(paint(path, static_cast<int>(path.size()) - 1, 2), 0) << "until the caret moves";
  EXPECT_EQ(paint(path, 0, 2), 0) << "Home shows the start";
}

// What the program drew with GDI (the about box's picture, a video's frames) covers the same part
// of the window at every scale of the display.
TEST(SurfaceLookTest, WhatTheProgramDrewGrowsWithTheDisplaysScale) {
  if (TTF_Init() != 0) GTEST_SKIP() << "SDL_ttf cannot start";
  tl::testing::startFreshTask();
  HWND window = tl::testing::createPlainWindow("SurfaceLook");
  constexpr Color kRed = 0xFF0000, kGreen = 0x00FF00;
  tl::gdi::drawIntoWindowSurface(window, 1, 0, 2, 1, {kRed, kGreen});
  FontSet fonts{1};
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE(scale);
    tl::user::WindowView view;
    view.hwnd = window;
    view.pixels = RECT{0, 0, 4 * scale, 2 * scale};
    Canvas canvas(4 * scale, 2 * scale);
    ViewState state;
    paintClient(canvas, 0, 0, view, fonts.font(10), 10, scale, state);
    auto at = [&](int x, int y) { return canvas.pixels()[static_cast<size_t>(y) * canvas.width() + x] & 0xFFFFFF; };
    for (int y = 0; y < scale; ++y)
      for (int x = 0; x < 4 * scale; ++x) {
        const Color expected = x < scale       ? colors::kWindow
                               : x < 2 * scale ? kRed
                               : x < 3 * scale ? kGreen
                                               : colors::kWindow;
        ASSERT_EQ(at(x, y), expected & 0xFFFFFF) << "at " << x << "," << y;
      }
    EXPECT_EQ(at(scale, scale), colors::kWindow & 0xFFFFFF) << "the row below what was drawn";
  }
}

}  // namespace
}  // namespace tl::host::sdl
