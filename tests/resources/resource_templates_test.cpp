// The built-in resources: both dialog templates item by item, the icon and the bitmap.
#include <gtest/gtest.h>

#include <set>

#include <windows.h>

#include "kernel/resources.h"

namespace {

using tl::res::DialogItem;
using tl::res::DialogTemplate;

constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;
constexpr uint32_t kText = kChild | SS_LEFT | WS_GROUP;
constexpr uint32_t kButton = kChild | BS_PUSHBUTTON | WS_TABSTOP;
constexpr uint32_t kList = kChild | LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
constexpr uint32_t kRadio = kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP;
constexpr uint32_t kCheck = kChild | BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP;
constexpr uint32_t kFrame = kChild | 0x0001;

struct Expected {
  int id;
  const char* className;
  const char* text;
  int x, y, cx, cy;
  uint32_t style;
};

// The player dialog, control by control in tab order, then its eight frames.
const Expected kPlayItems[] = {
    {437, "Static", " Open File &Name:", 3, 2, 66, 9, kText},
    {422, "Edit", "", 5, 13, 60, 12, kChild | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {-1, "Static", "&Files:", 6, 31, 63, 9, kText},
    {424, "ListBox", "", 6, 43, 60, 49, kList},
    {-1, "Static", "&Directories:", 77, 31, 62, 9, kText},
    {426, "ListBox", "", 76, 43, 60, 48, kList},
    {438, "Button", "&Open", 4, 94, 31, 11, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {403, "Button", "&All", 37, 94, 32, 11, kButton},
    {2, "Button", "&Exit", 188, 149, 31, 11, kButton},
    {427, "Static", "&Queue:", 7, 108, 27, 9, kText},
    {428, "ListBox", "", 5, 119, 130, 50, kList & ~static_cast<uint32_t>(LBS_SORT)},
    {-1, "Static", " Status:", 73, 95, 26, 9, kText},
    {402, "Static", "Text", 99, 95, 130, 9, kText},
    {435, "Button", "&Play ", 152, 119, 31, 11, kButton},
    {406, "Button", "&Stop ", 188, 119, 30, 11, kButton | WS_DISABLED},
    {404, "Button", "Pa&Use ", 153, 134, 30, 11, kButton | WS_DISABLED},
    {405, "Button", "&Continue ", 188, 134, 30, 11, kButton | WS_DISABLED},
    {-1, "Static", " Path:", 73, 2, 96, 9, kText},
    {401, "Static", "Text", 75, 14, 88, 10, kText},
    {451, "Button", "Clea&r", 152, 149, 31, 11, kButton},
    {430, "BorRadio", "&Music", 147, 55, 30, 10, kRadio},
    {431, "BorRadio", "&Voice", 147, 67, 28, 10, kRadio},
    {429, "BorRadio", "&Wave", 147, 43, 28, 10, kRadio},
    {998, "BorBtn", "&Help...", 186, 5, 32, 20, kButton},
    {-1, "Static", " File Type:", 145, 32, 34, 8, kText},
    {-1, "Static", "Options:", 188, 32, 30, 8, kText},
    {439, "BorCheck", "Loop", 188, 43, 32, 10, kCheck},
    {440, "BorCheck", "Random", 188, 55, 37, 10, kCheck},
    {441, "BorCheck", "Autostart", 188, 67, 40, 10, kCheck},
    {442, "BorCheck", "Repeat", 188, 79, 37, 10, kCheck},
    {432, "BorRadio", "Mci", 147, 79, 28, 10, kRadio},
    {-1, "BorShade", "", 3, 11, 67, 16, kFrame},
    {-1, "BorShade", "", 73, 11, 97, 16, kFrame},
    {-1, "BorShade", "", 73, 30, 67, 63, kFrame},
    {-1, "BorShade", "", 3, 30, 67, 63, kFrame},
    {-1, "BorShade", "", 3, 107, 137, 62, kFrame},
    {-1, "BorShade", "", 143, 30, 38, 63, kFrame},
    {-1, "BorShade", "", 185, 30, 44, 63, kFrame},
    {-1, "BorShade", "", 147, 107, 75, 62, kFrame},
};

const Expected kAboutItems[] = {
    {-1, "Static", "Tonlark 1.0", 8, 4, 180, 10, kChild | SS_CENTER | WS_GROUP},
    {IDOK, "Button", "OK", 85, 243, 24, 12, kButton},
};

template <size_t N>
void expectItems(const DialogTemplate& dialog, const Expected (&expected)[N]) {
  ASSERT_EQ(dialog.items.size(), N);
  for (size_t i = 0; i < N; ++i) {
    const DialogItem& item = dialog.items[i];
    const Expected& want = expected[i];
    SCOPED_TRACE("item " + std::to_string(i) + " \"" + want.text + "\"");
    EXPECT_EQ(item.id, want.id);
    EXPECT_EQ(item.className, want.className);
    EXPECT_EQ(item.text, want.text);
    EXPECT_EQ(item.x, want.x);
    EXPECT_EQ(item.y, want.y);
    EXPECT_EQ(item.cx, want.cx);
    EXPECT_EQ(item.cy, want.cy);
    EXPECT_EQ(item.style, want.style) << std::hex << item.style << " want " << want.style;
  }
}

TEST(BuiltInResources, LoadWithoutErrors) {
  const auto& errors = tl::res::resourceLoadErrors();
  for (const std::string& error : errors) ADD_FAILURE() << error;
  EXPECT_TRUE(errors.empty());
}

TEST(BuiltInResources, PlayTemplate) {
  const DialogTemplate* play = tl::res::findDialog("Play");
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->x, 35);
  EXPECT_EQ(play->y, -161);
  EXPECT_EQ(play->cx, 232);
  EXPECT_EQ(play->cy, 171);
  EXPECT_EQ(play->style, static_cast<uint32_t>(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                                               DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(play->style & (WS_POPUP | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
  EXPECT_EQ(play->className, "Bordlg");
  EXPECT_EQ(play->fontName, "System");
  EXPECT_EQ(play->fontPointSize, 10);
  expectItems(*play, kPlayItems);
}

TEST(BuiltInResources, AboutTemplate) {
  const DialogTemplate* about = tl::res::findDialog("ABOUTBOX_DLG");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->x, 66);
  EXPECT_EQ(about->y, 9);
  EXPECT_EQ(about->cx, 197);
  EXPECT_EQ(about->cy, 256);
  EXPECT_EQ(about->style, static_cast<uint32_t>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(about->className, "");
  EXPECT_EQ(about->caption, "About Tonlark.");
  EXPECT_EQ(about->fontName, "Helv");
  EXPECT_EQ(about->fontPointSize, 8);
  expectItems(*about, kAboutItems);
}

TEST(BuiltInResources, NamesAreCaseInsensitiveAndIdsBecomeHashNumbers) {
  EXPECT_EQ(tl::res::findDialog("play"), tl::res::findDialog("PLAY"));
  EXPECT_NE(tl::res::findDialog("aboutbox_dlg"), nullptr);
  EXPECT_EQ(tl::res::findDialog("Player"), nullptr);
  EXPECT_NE(tl::res::findBitmap("AboutBox_Bmp"), nullptr);
  EXPECT_EQ(tl::res::findBitmap("PLAYER_ICON"), nullptr);
  EXPECT_NE(tl::res::findIcon("player_icon"), nullptr);
  EXPECT_NE(tl::res::findFile("TONLARK.HLP"), nullptr);
  EXPECT_EQ(tl::res::findFile("missing.hlp"), nullptr);
  EXPECT_EQ(tl::res::resourceName(MAKEINTRESOURCE(12)), "#12");
  EXPECT_EQ(tl::res::resourceName("Play"), "Play");
}

TEST(BuiltInResources, PlayerIconIs32By32With16Colours) {
  const tl::res::Icon* icon = tl::res::findIcon("PLAYER_ICON");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, 32);
  EXPECT_EQ(icon->height, 32);
  EXPECT_EQ(icon->bitsPerPixel, 4);
  ASSERT_EQ(icon->pixels.size(), 32u * 32u);
  std::set<uint32_t> colours;
  int transparent = 0;
  for (uint32_t pixel : icon->pixels) {
    if (pixel >> 24 == 0)
      ++transparent;
    else
      colours.insert(pixel);
  }
  EXPECT_GT(transparent, 0);
  EXPECT_GT(colours.size(), 3u);
  EXPECT_LE(colours.size(), 16u);
}

TEST(BuiltInResources, AboutBitmapIs280By265With256Colours) {
  const tl::res::Bitmap* bitmap = tl::res::findBitmap("ABOUTBOX_BMP");
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->width, 280);
  EXPECT_EQ(bitmap->height, 265);
  EXPECT_EQ(bitmap->bitsPerPixel, 8);
  EXPECT_EQ(bitmap->palette.size(), 256u);
  ASSERT_EQ(bitmap->indices.size(), 280u * 265u);
  std::set<uint8_t> used(bitmap->indices.begin(), bitmap->indices.end());
  EXPECT_GT(used.size(), 16u);  // a picture, not a blank
}

}  // namespace
