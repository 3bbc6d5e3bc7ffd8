/*
 * Checks how dropped files reach a window: a drop is posted as WM_DROPFILES only to a live window
 * that has called DragAcceptFiles, and each host path is turned into a DOS path through the drive
 * table. A path on no drive is left out. Each posted drop adds one handle to liveDrops, and
 * DragFinish removes it. The window is made in SetUp, and each test posts its drop and then reads
 * it back with postedDrop.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/task.h"
#include "kernel/dos_path.h"
#include "kernel/temp_tree.h"
#include "shell/drop.h"
#include "user/dialog_manager.h"

#include <windows.h>
#include <shellapi.h>

namespace {

class DropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // C: is the tree's root and D: its Music folder, so the tests can expect paths on either drive
    // and paths on neither.
    tl::kernel::setDriveTable({{'C', tree.root()}, {'D', tree.path("Music")}});
    window = tl::testing::createPlainWindow("DropTestWindow");
    ASSERT_NE(window, 0);
  }
  void TearDown() override { tl::testing::startFreshTask(); }

  // The drop handle of the WM_DROPFILES waiting for the window, 0 when none.
  HDROP postedDrop() {
    MSG msg{};
    // Takes posted messages from the queue one by one and discards any that are not this window's
    // WM_DROPFILES, so later calls never see them again.
    while (tl::user::takePostedMessage(msg)) {
      if (msg.hwnd == window && msg.message == WM_DROPFILES) return static_cast<HDROP>(msg.wParam);
    }
    return 0;
  }

  tl::testing::TempTree tree;
  HWND window = 0;
};

TEST_F(DropTest, OnlyAcceptingWindowsGetDrops) {
  EXPECT_FALSE(tl::shell::deliverDrop(window, {tree.path("a.wav")}));
  EXPECT_EQ(postedDrop(), 0);
  DragAcceptFiles(window, TRUE);
  EXPECT_TRUE(tl::shell::acceptsDrops(window));
  DragAcceptFiles(window, FALSE);
  EXPECT_FALSE(tl::shell::deliverDrop(window, {tree.path("a.wav")}));
  // Refused drops leave no handle behind.
  EXPECT_EQ(tl::shell::liveDrops(), 0);
}

TEST_F(DropTest, HostPathsArriveAsDosPathsInOrder) {
  DragAcceptFiles(window, TRUE);
  ASSERT_TRUE(tl::shell::deliverDrop(
      window, {tree.path("Sounds/Song.WAV"), "/nowhere-" + tree.root(), tree.path("Music/b.mid")}));
  HDROP drop = postedDrop();
  ASSERT_NE(drop, 0);
  EXPECT_EQ(tl::shell::liveDrops(), 1);
  ASSERT_EQ(DragQueryFile(drop, 0xFFFF, nullptr, 0), 2u);  // the path on no drive is left out
  char buffer[129];
  // Asking with no buffer gives the length without the terminator: "C:\Sounds\Song.WAV" is 2 + 1 +
  // 6 + 1 + 8 = 18 characters.
  EXPECT_EQ(DragQueryFile(drop, 0, nullptr, 0), 18u);
  EXPECT_EQ(DragQueryFile(drop, 0, buffer, sizeof buffer), 18u);
  EXPECT_STREQ(buffer, "C:\\Sounds\\Song.WAV");
  EXPECT_EQ(DragQueryFile(drop, 1, buffer, sizeof buffer), 8u);
  EXPECT_STREQ(buffer, "D:\\b.mid");
  EXPECT_EQ(DragQueryFile(drop, 2, buffer, sizeof buffer), 0u);

  DragFinish(drop);
  EXPECT_EQ(tl::shell::liveDrops(), 0);
  // A finished handle answers like an empty drop, and finishing it a second time must be
  // tolerated.
  EXPECT_EQ(DragQueryFile(drop, 0xFFFF, nullptr, 0), 0u);  // stale
  DragFinish(drop);
}

TEST_F(DropTest, APathThatDoesNotFitIsNotCut) {
  DragAcceptFiles(window, TRUE);
  std::string name(140, 'x');
  ASSERT_TRUE(tl::shell::deliverDrop(window, {tree.path(name)}));
  HDROP drop = postedDrop();
  char buffer[129] = "previous";
  // 140 name characters plus the 3 of "C:\" make 143, which with its terminator does not fit the
  // 129-byte buffer, so nothing is copied and the buffer is left as an empty string.
  EXPECT_EQ(DragQueryFile(drop, 0, nullptr, 0), 143u);
  EXPECT_EQ(DragQueryFile(drop, 0, buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "");
  DragFinish(drop);
}

TEST_F(DropTest, ADropForAWindowThatIsGoneIsNotKept) {
  DragAcceptFiles(window, TRUE);
  DestroyWindow(window);
  // The window still has drops enabled, but once it is destroyed the drop is refused and no handle
  // is kept.
  EXPECT_FALSE(tl::shell::deliverDrop(window, {tree.path("a.wav")}));
  EXPECT_EQ(tl::shell::liveDrops(), 0);
}

}  // namespace
