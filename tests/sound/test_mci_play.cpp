// MCI playback in-process with test devices: the display window, the completion test, the
// transport commands, and a stop after a pause that must still bring the completion.
#include <gtest/gtest.h>

#include "support/mci_test_device.h"
#include "sound/sound_platform.h"

using namespace soundtest;
using namespace testdata;

namespace {

// Adds a second window, display_, for test devices to report as their display window, and reads
// the current device's mode through MCI_STATUS.
class MciPlay : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    WNDCLASS wc{};
    // DefWindowProc gives the display window no behaviour of its own, so only its visibility is
    // checked.
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "MciDisplay";
    RegisterClass(&wc);
    display_ = CreateWindow("MciDisplay", "display", WS_OVERLAPPED, 0, 0, 50, 50, 0, 0, 0, nullptr);
    ASSERT_NE(display_, 0);
  }
  void TearDown() override {
    // The display window and its class are removed before the base teardown ends the session.
    DestroyWindow(display_);
    UnregisterClass("MciDisplay", 0);
    SoundTest::TearDown();
  }
  // A file the test device of that extension plays for `ms` milliseconds.
  std::string element(const std::string& extension, tl::test::MciTestBehaviour behaviour, uint32_t ms = 300) {
    // The given length overrides any in the behaviour, so each test sets how long play lasts; the
    // device is registered for the extension before the file is written.
    behaviour.lengthMs = ms;
    tl::test::registerMciTestDevice(extension, behaviour);
    return writeFile("element." + extension, Bytes{1, 2, 3});
  }
  DWORD mode() {
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_MODE;
    // Returns 0 when the query fails, for example once the device is closed, and 0 matches none of
    // the MCI_MODE_ values compared here.
    if (mciSendCommand(wMciDeviceID, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, (DWORD_PTR)&status) != 0) return 0;
    return status.dwReturn;
  }
  HWND display_ = 0;
};

TEST_F(MciPlay, DisplayWindowIsShownAndThePlayerMinimisedForOtherFilesOnly) {
  struct Case {
    const char* name;
    int outputKind;
    bool withWindow;
    bool shownAndMinimised;
  } cases[] = {
      {"other file with a window", OUT_MCI, true, true},
      {"MIDI: the answer is a port, not a window", OUT_MIDI, true, false},
      {"other file answering 0", OUT_MCI, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs inside a lambda, so a failed ASSERT ends only that case and the later cases
    // still run.
    [&] {
      // Each case starts with the display hidden and the player restored, so a window left shown
      // or minimised by an earlier case is not counted again.
      ShowWindow(display_, SW_HIDE);
      OpenIcon(window());
      nOutputKind = c.outputKind;
      tl::test::MciTestBehaviour behaviour;
      behaviour.displayWindow = c.withWindow ? display_ : 0;
      std::string name = element("dsp", behaviour);

      ASSERT_EQ(PlayMciFile(window(), name.data()), 0);
      EXPECT_EQ(IsWindowVisible(display_) != 0, c.shownAndMinimised);
      EXPECT_EQ(IsIconic(window()) != 0, c.shownAndMinimised);
      EXPECT_TRUE(messages().empty());

      // 400 ms is past the default 300 ms length, so the device has stopped and the completion
      // test has closed it.
      advance(400);
      EXPECT_EQ(tl::runtime::currentTaskResources().mciDevices, 0) << "closed by the completion test";
    }();
  }
  // Every case ends in one counted completion, three in all.
  EXPECT_EQ(mciCompletions(), 3);
}

TEST_F(MciPlay, CompletionTestClosesOnlyAStoppedDevice) {
  nOutputKind = OUT_MCI;
  std::string name = element("cmp", {});
  ASSERT_EQ(PlayMciFile(window(), name.data()), 0);
  UINT wDevice = wMciDeviceID;
  // MAKELPARAM puts the device id in the low word, where an MM_MCINOTIFY lParam carries it.
  EXPECT_FALSE(MciDeviceFinished(MAKELPARAM(wDevice, 0))) << "still playing";
  EXPECT_EQ(tl::runtime::currentTaskResources().mciDevices, 1);

  advance(400);
  EXPECT_EQ(mciCompletions(), 1);
  EXPECT_EQ(tl::runtime::currentTaskResources().mciDevices, 0);
  EXPECT_FALSE(MciDeviceFinished(MAKELPARAM(wDevice, 0))) << "a closed device is not finished again";
  expectNothingHeld();
}

TEST_F(MciPlay, PauseResumeAndStop) {
  nOutputKind = OUT_MCI;
  // The length is 500 ms, but play pauses at 100 ms, so 1000 ms more while paused never reaches
  // the end.
  std::string name = element("trn", {}, 500);
  ASSERT_EQ(PlayMciFile(window(), name.data()), 0);
  advance(100);
  MciPause();
  advance(50);
  EXPECT_EQ(mode(), (DWORD)MCI_MODE_PAUSE);
  EXPECT_EQ(mciCompletions(), 0) << "the notifications of play and pause find the device paused";
  advance(1000);
  EXPECT_EQ(mode(), (DWORD)MCI_MODE_PAUSE);

  MciResume();
  advance(50);
  EXPECT_EQ(mode(), (DWORD)MCI_MODE_PLAY);
  // A stop after resuming brings exactly one completion within 20 ms, which closes the device.
  MciStop();
  advance(20);
  EXPECT_EQ(mciCompletions(), 1);
  expectNothingHeld();

  // The transport commands on the closed device change nothing.
  MciPause();
  MciResume();
  MciStop();
  advance(50);
  EXPECT_EQ(mciCompletions(), 1);
}

TEST_F(MciPlay, StopWhilePausedStillBringsTheCompletion) {
  nOutputKind = OUT_MIDI;
  // The 2000 ms length cannot run out within this test, so only the stop while paused can bring
  // the completion.
  std::string name = element("pst", {}, 2000);
  ASSERT_EQ(PlayMciFile(window(), name.data()), 0);
  advance(100);
  MciPause();
  advance(100);
  ASSERT_EQ(mciCompletions(), 0);

  MciStop();
  advance(20);
  EXPECT_EQ(mciCompletions(), 1);
  expectNothingHeld();
}

}  // namespace
