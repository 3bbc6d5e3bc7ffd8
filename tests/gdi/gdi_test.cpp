// GDI as the about box uses it: the bitmap painted into a window through a memory DC, the
// paint recorded in the log and kept on the window's surface, and bad handles refused.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <sstream>

#include <windows.h>

#include "gdi/gdi_objects.h"
#include "gdi/window_surface.h"
#include "runtime/event_log.h"
#include "kernel/resources.h"

namespace {

using Json = nlohmann::ordered_json;

// Hands every message to DefWindowProc, so the test window has only default behaviour and any
// paint effects come from the GDI calls under test.
LRESULT CALLBACK plainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

constexpr const char* kClassName = "GdiTestWindow";

// Each test gets a fresh GDI state, a registered class, a 400 by 400 popup window and an event log
// writing into log_; TearDown undoes these in reverse order.
class GdiTest : public testing::Test {
 protected:
  void SetUp() override {
    // Resetting first means liveGdiObjects and the window surfaces seen by a test hold only what
    // that test made.
    tl::gdi::resetGdi();
    WNDCLASS wc{};
    wc.lpfnWndProc = plainWindowProc;
    wc.lpszClassName = kClassName;
    ASSERT_TRUE(RegisterClass(&wc));
    // The caption is what the logged paint event reports under "caption".
    window_ = CreateWindow(kClassName, "About Tonlark.", WS_POPUP, 0, 0, 400, 400, 0, 0, 0, nullptr);
    ASSERT_NE(window_, 0);
    tl::runtime::openEventLog(log_);
  }
  void TearDown() override {
    tl::runtime::closeEventLog();
    // Some tests destroy window_ themselves, so DestroyWindow is only called while it still names
    // a window.
    if (IsWindow(window_)) DestroyWindow(window_);
    UnregisterClass(kClassName, 0);
    tl::gdi::resetGdi();
  }

  // Parses each log line as one JSON object and keeps only the "paint" events; other events in the
  // log are dropped.
  std::vector<Json> paints() {
    std::vector<Json> lines;
    std::string line;
    std::istringstream in(log_.str());
    while (std::getline(in, line)) {
      Json event = Json::parse(line);
      if (event["event"] == "paint") lines.push_back(event);
    }
    return lines;
  }

  HWND window_ = 0;
  std::ostringstream log_;
};

// The about box's WM_PAINT, step by step.
TEST_F(GdiTest, AboutBoxPaintDrawsTheBitmapAtItsPlace) {
  HBITMAP bitmap = LoadBitmap(1, "ABOUTBOX_BMP");
  ASSERT_NE(bitmap, 0);
  HDC windowDc = GetDC(window_);
  HDC memoryDc = CreateCompatibleDC(windowDc);
  ASSERT_NE(windowDc, 0);
  ASSERT_NE(memoryDc, 0);
  BITMAP record{};
  EXPECT_EQ(GetObject(bitmap, sizeof record, &record), static_cast<int>(sizeof record));
  EXPECT_EQ(record.bmWidth, 280);
  EXPECT_EQ(record.bmHeight, 265);
  EXPECT_EQ(record.bmBitsPixel, 8);
  EXPECT_EQ(record.bmPlanes, 1);
  // The DC's previous object is handed back so it can be selected again before DeleteDC, which
  // puts the bitmap back out of the DC.
  HGDIOBJ previous = SelectObject(memoryDc, bitmap);
  ASSERT_NE(previous, 0);
  // The bitmap goes to (35, 43) in the window at its full 280 by 265 size; this is the one paint
  // the log must show.
  EXPECT_TRUE(BitBlt(windowDc, 35, 43, record.bmWidth, record.bmHeight, memoryDc, 0, 0, SRCCOPY));
  EXPECT_EQ(SelectObject(memoryDc, previous), bitmap);
  EXPECT_TRUE(DeleteDC(memoryDc));
  EXPECT_EQ(ReleaseDC(window_, windowDc), 1);
  // The memory DC is deleted and the window DC released, so only the bitmap still counts as a live
  // object until DeleteObject.
  EXPECT_EQ(tl::gdi::liveGdiObjects(), 1);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(tl::gdi::liveGdiObjects(), 0);

  auto logged = paints();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], Json::parse(R"({"event":"paint","caption":"About Tonlark.","bitmap":"ABOUTBOX_BMP",
                                      "x":35,"y":43,"width":280,"height":265})"));

  const tl::res::Bitmap& source = *tl::res::findBitmap("ABOUTBOX_BMP");
  // Resource pixels are palette indices stored row by row, so pixel (140, 100) is index 100 * 280
  // + 140 = 28140; the surface keeps opaque colours, hence the 0xFF000000 alpha.
  auto colourAt = [&](int x, int y) { return 0xFF000000u | source.palette[source.indices[y * source.width + x]]; };
  // withWindowSurface runs the check only when the window has a surface and reports whether it had
  // one.
  bool seen = tl::gdi::withWindowSurface(window_, [&](const tl::gdi::WindowSurface& surface) {
    // Pixels just left of and just above the blit's corner were never painted and stay 0.
    EXPECT_EQ(surface.pixel(34, 43), 0u);
    EXPECT_EQ(surface.pixel(35, 42), 0u);
    EXPECT_EQ(surface.pixel(35, 43), colourAt(0, 0));
    EXPECT_EQ(surface.pixel(35 + 140, 43 + 100), colourAt(140, 100));
    EXPECT_EQ(surface.pixel(35 + 279, 43 + 264), colourAt(279, 264));
    // x = 35 + 280 lies one past the bitmap's right edge, so it was not painted.
    EXPECT_EQ(surface.pixel(35 + 280, 43 + 264), 0u);
  });
  EXPECT_TRUE(seen);
}

// GetObject copies at most the smaller of the given size and sizeof(BITMAP), leaves the rest of
// the buffer as it was, returns 0 for size 0, and with a null buffer returns the size it would
// need.
TEST_F(GdiTest, GetObjectCopiesAtMostTheBufferSize) {
  // The lower-case name still finds the bitmap, so resource names match regardless of case.
  HBITMAP bitmap = LoadBitmap(1, "aboutbox_bmp");
  ASSERT_NE(bitmap, 0);
  unsigned char buffer[sizeof(BITMAP) + 4];
  std::memset(buffer, 0xAB, sizeof buffer);
  EXPECT_EQ(GetObject(bitmap, 6, buffer), 6);
  for (size_t i = 6; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xAB) << i;
  EXPECT_EQ(GetObject(bitmap, static_cast<int>(sizeof buffer), buffer), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(buffer[sizeof(BITMAP)], 0xAB);
  EXPECT_EQ(GetObject(bitmap, 0, buffer), 0);
  EXPECT_EQ(GetObject(bitmap, 14, nullptr), static_cast<int>(sizeof(BITMAP)));
  DeleteObject(bitmap);
}

// An unknown name, a resource that is not a bitmap, a numeric resource ID and a null name all give
// 0, and none of them leaves a live object behind.
TEST_F(GdiTest, LoadBitmapFindsOnlyBitmaps) {
  EXPECT_EQ(LoadBitmap(1, "NO_SUCH_BMP"), 0);
  EXPECT_EQ(LoadBitmap(1, "PLAYER_ICON"), 0);
  EXPECT_EQ(LoadBitmap(1, MAKEINTRESOURCE(5)), 0);
  EXPECT_EQ(LoadBitmap(1, nullptr), 0);
  EXPECT_EQ(tl::gdi::liveGdiObjects(), 0);
}

TEST_F(GdiTest, SelectObjectRefusesWhatIsNotAUsableBitmap) {
  HDC memoryDc = CreateCompatibleDC(0);
  HDC otherDc = CreateCompatibleDC(0);
  HDC windowDc = GetDC(window_);
  HBITMAP deleted = LoadBitmap(1, "ABOUTBOX_BMP");
  DeleteObject(deleted);
  HBITMAP bitmap = LoadBitmap(1, "ABOUTBOX_BMP");
  // The bitmap is put into otherDc first, so the "already in another DC" case below has a bitmap
  // that is in use.
  ASSERT_NE(SelectObject(otherDc, bitmap), 0);
  struct Case {
    const char* what;
    HDC dc;
    HGDIOBJ object;
  } cases[] = {
      {"no bitmap", memoryDc, 0},
      {"a made-up handle", memoryDc, 0x7777},
      {"a deleted bitmap", memoryDc, deleted},
      {"a DC instead of a bitmap", memoryDc, otherDc},
      {"a bitmap already in another DC", memoryDc, bitmap},
      {"a window's DC", windowDc, bitmap},
      {"no DC", 0, bitmap},
  };
  // Every case must be refused with 0, whether the DC or the object is the wrong one.
  for (const Case& c : cases) EXPECT_EQ(SelectObject(c.dc, c.object), 0) << c.what;
  // A bitmap stays undeletable while it is selected into a DC; deleting that DC releases it.
  EXPECT_FALSE(DeleteObject(bitmap)) << "a bitmap in a DC stays";
  EXPECT_TRUE(DeleteDC(otherDc));
  EXPECT_TRUE(DeleteObject(bitmap)) << "free once its DC is gone";
  EXPECT_TRUE(DeleteDC(memoryDc));
  EXPECT_EQ(ReleaseDC(window_, windowDc), 1);
}

TEST_F(GdiTest, StaleAndMismatchedHandlesAreRefused) {
  HBITMAP bitmap = LoadBitmap(1, "ABOUTBOX_BMP");
  HDC windowDc = GetDC(window_);
  HDC memoryDc = CreateCompatibleDC(windowDc);
  ASSERT_NE(SelectObject(memoryDc, bitmap), 0);

  // window_ + 1 names a window that did not hand out windowDc, so the release is refused.
  EXPECT_EQ(ReleaseDC(window_ + 1, windowDc), 0) << "another window's handle";
  EXPECT_FALSE(DeleteDC(windowDc)) << "a window's DC goes back through ReleaseDC";
  EXPECT_EQ(ReleaseDC(window_, memoryDc), 0);
  // Only memory-to-window copies are accepted, and only with SRCCOPY and a non-negative size.
  EXPECT_FALSE(BitBlt(memoryDc, 0, 0, 10, 10, windowDc, 0, 0, SRCCOPY)) << "from a window into memory";
  EXPECT_FALSE(BitBlt(windowDc, 0, 0, 10, 10, memoryDc, 0, 0, 0x00550009)) << "a raster operation other than SRCCOPY";
  EXPECT_FALSE(BitBlt(windowDc, 0, 0, -1, 10, memoryDc, 0, 0, SRCCOPY));

  EXPECT_TRUE(DeleteDC(memoryDc));
  // Once deleted, the memory DC's handle is stale: a second delete and a BitBlt from it both fail.
  EXPECT_FALSE(DeleteDC(memoryDc));
  EXPECT_FALSE(BitBlt(windowDc, 0, 0, 10, 10, memoryDc, 0, 0, SRCCOPY));
  EXPECT_EQ(ReleaseDC(window_, windowDc), 1);
  // A window DC can be released once; the second release finds nothing to release.
  EXPECT_EQ(ReleaseDC(window_, windowDc), 0);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap));
  BITMAP record{};
  EXPECT_EQ(GetObject(bitmap, sizeof record, &record), 0);

  EXPECT_EQ(GetDC(0), 0);
  DestroyWindow(window_);
  EXPECT_EQ(GetDC(window_), 0);
  // Every BitBlt in this test was refused, so no paint event was logged.
  EXPECT_TRUE(paints().empty());
  EXPECT_EQ(tl::gdi::liveGdiObjects(), 0);
}

// Copies are clipped to the bitmap's 280 by 265 area: from (270, 260) only 280 - 270 = 10 by 265 -
// 260 = 5 remain; from (-5, -8) the part off the bitmap is cut, moving the target to (10 + 5, 10 +
// 8) = (15, 18) with 20 - 5 = 15 by 20 - 8 = 12 left.
TEST_F(GdiTest, BitBltCopiesOnlyWhatLiesOnTheBitmap) {
  HBITMAP bitmap = LoadBitmap(1, "ABOUTBOX_BMP");
  HDC windowDc = GetDC(window_);
  HDC memoryDc = CreateCompatibleDC(windowDc);
  HGDIOBJ stock = SelectObject(memoryDc, bitmap);
  EXPECT_TRUE(BitBlt(windowDc, 0, 0, 300, 300, memoryDc, 270, 260, SRCCOPY));
  EXPECT_TRUE(BitBlt(windowDc, 10, 10, 20, 20, memoryDc, -5, -8, SRCCOPY));
  SelectObject(memoryDc, stock);
  DeleteDC(memoryDc);
  ReleaseDC(window_, windowDc);
  DeleteObject(bitmap);
  auto logged = paints();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0]["x"], 0);
  EXPECT_EQ(logged[0]["width"], 10);
  EXPECT_EQ(logged[0]["height"], 5);
  EXPECT_EQ(logged[1]["x"], 15);
  EXPECT_EQ(logged[1]["y"], 18);
  EXPECT_EQ(logged[1]["width"], 15);
  EXPECT_EQ(logged[1]["height"], 12);
}

// A successful BitBlt raises surfaceGeneration; the surface outlives the DCs and the bitmap and
// goes only when its window is destroyed.
TEST_F(GdiTest, SurfaceGoesWithItsWindow) {
  HBITMAP bitmap = LoadBitmap(1, "ABOUTBOX_BMP");
  HDC windowDc = GetDC(window_);
  HDC memoryDc = CreateCompatibleDC(windowDc);
  HGDIOBJ stock = SelectObject(memoryDc, bitmap);
  uint64_t before = tl::gdi::surfaceGeneration();
  EXPECT_TRUE(BitBlt(windowDc, 35, 43, 280, 265, memoryDc, 0, 0, SRCCOPY));
  EXPECT_GT(tl::gdi::surfaceGeneration(), before);
  SelectObject(memoryDc, stock);
  DeleteDC(memoryDc);
  ReleaseDC(window_, windowDc);
  DeleteObject(bitmap);
  EXPECT_TRUE(tl::gdi::withWindowSurface(window_, [](const tl::gdi::WindowSurface&) {}));
  DestroyWindow(window_);
  EXPECT_FALSE(tl::gdi::withWindowSurface(window_, [](const tl::gdi::WindowSurface&) {}));
}

}  // namespace
