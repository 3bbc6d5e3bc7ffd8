// Every API that hands out checked handles, with every number live: the call fails the way the
// API documents, nothing throws, and a freed number makes room again.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <vector>

#include "mmsystem/mci.h"
#include "gdi/gdi_objects.h"
#include "host/audio/audio_output.h"
#include "runtime/runtime_config.h"
#include "runtime/task_resources.h"
#include "kernel/dos_path.h"
#include "kernel/memory.h"
#include "mci/mci_fixture.h"
#include "shell/drop.h"
#include "user/dialog_manager.h"
#include "user/dialog_manager.h"
#include "user/window_table.h"

namespace tl::test {
namespace {

// The class that SetUp registers and every window in these tests uses.
constexpr const char* kClassName = "ExhaustionWindow";

// A registered window class; every window and the class go at the end.
class WindowClassFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting first clears classes and windows from earlier tests, so RegisterClass starts clean
    // and succeeds.
    user::resetUser();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = kClassName;
    ASSERT_TRUE(RegisterClass(&wc));
  }
  void TearDown() override {
    user::windowTable().clear();  // windows made straight in the table are no real windows
    user::resetUser();
  }
};

using WindowHandles = WindowClassFixture;

// The real window takes kFirstHandle. The table's create() then fills every other number directly,
// and filled must equal the count of numbers from kFirstHandle to 0xFFFF.
TEST_F(WindowHandles, CreateWindowReturnsZeroWhenEveryHandleIsLive) {
  HWND first = CreateWindow(kClassName, "first", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  EXPECT_EQ(first, user::WindowTable::kFirstHandle);
  size_t filled = 1;
  while (user::windowTable().create()) ++filled;
  EXPECT_EQ(filled, 0x10000u - user::WindowTable::kFirstHandle);

  // With no number left, both top-level and child creation answer 0 and leave the existing window
  // alive.
  EXPECT_EQ(CreateWindow(kClassName, "one too many", 0, 0, 0, 10, 10, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(CreateWindow(kClassName, "child", WS_CHILD, 0, 0, 10, 10, first, 0, 0, nullptr), 0);
  EXPECT_TRUE(IsWindow(first));

  ASSERT_TRUE(DestroyWindow(first));
  // Destroying the window frees the only free number, so the next CreateWindow must get exactly
  // that handle.
  EXPECT_EQ(CreateWindow(kClassName, "in the freed place", 0, 0, 0, 10, 10, 0, 0, 0, nullptr), first);
}

class MemoryHandles : public ::testing::Test {
 protected:
  void SetUp() override { kernel::resetMemory(); }
  void TearDown() override { kernel::resetMemory(); }
};

TEST_F(MemoryHandles, GlobalAndLocalAllocReturnZeroWhenEveryHandleIsLive) {
  std::vector<HGLOBAL> blocks;
  while (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0)) blocks.push_back(block);
  EXPECT_EQ(blocks.size(), 0xFFFFu);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 16), 0);
  EXPECT_EQ(LocalAlloc(LMEM_MOVEABLE, 16), 0);  // both heaps share the numbers
  // The counter stays 0: the blocks hold no bytes, and the refused 16-byte requests added none.
  EXPECT_EQ(kernel::memoryStats().globalBytes, 0u);

  HGLOBAL freed = blocks[100];
  // GlobalFree answers 0 on success. LocalAlloc then gets that same number, showing both heaps
  // draw on one pool, and the block locks to real memory.
  ASSERT_EQ(GlobalFree(freed), 0);
  HLOCAL local = LocalAlloc(LMEM_MOVEABLE, 16);
  EXPECT_EQ(local, freed);
  EXPECT_NE(LocalLock(local), nullptr);
}

class GdiHandles : public ::testing::Test {
 protected:
  void SetUp() override { gdi::resetGdi(); }
  void TearDown() override { gdi::resetGdi(); }
};

TEST_F(GdiHandles, CreateCompatibleDCReturnsZeroWhenEveryHandleIsLive) {
  std::vector<HDC> dcs;
  while (HDC dc = CreateCompatibleDC(0)) dcs.push_back(dc);
  EXPECT_EQ(dcs.size(), 0xFFFEu);  // one number is the stock bitmap's
  EXPECT_EQ(CreateCompatibleDC(0), 0);
  // Deleting the first DC frees its number, and the next creation reuses it.
  ASSERT_TRUE(DeleteDC(dcs.front()));
  EXPECT_EQ(CreateCompatibleDC(0), dcs.front());
}

// The null audio driver: output is open and renders only when pulled.
class WaveHandles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The null audio kind needs no device, so startAudio must succeed anywhere.
    runtime::RuntimeConfig config;
    config.audio = runtime::AudioKind::Null;
    ASSERT_TRUE(host::startAudio(config));
  }
  void TearDown() override {
    // Handles are closed newest first before audio stops.
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) waveOutClose(*it);
    host::stopAudio();
  }

  // Opens 8-bit mono PCM at 8000 Hz through WAVE_MAPPER with no callback. Only successful handles
  // are recorded, so TearDown closes only real ones.
  MMRESULT open(HWAVEOUT& handle) {
    PCMWAVEFORMAT format{};
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = 1;
    format.wf.nSamplesPerSec = 8000;
    format.wf.nAvgBytesPerSec = 8000;
    format.wf.nBlockAlign = 1;
    format.wBitsPerSample = 8;
    MMRESULT result = waveOutOpen(&handle, WAVE_MAPPER, &format.wf, 0, 0, 0);
    if (result == MMSYSERR_NOERROR) opened_.push_back(handle);
    return result;
  }

  std::vector<HWAVEOUT> opened_;
};

TEST_F(WaveHandles, WaveOutOpenFailsAllocatedWhenEveryHandleIsLive) {
  HWAVEOUT handle = 0;
  while (open(handle) == MMSYSERR_NOERROR) {
  }
  EXPECT_EQ(opened_.size(), 0xFFFFu);
  HWAVEOUT untouched = 0x1234;
  // A refused open answers MMSYSERR_ALLOCATED and leaves the caller's handle unchanged, which the
  // 0x1234 sentinel shows.
  EXPECT_EQ(open(untouched), MMSYSERR_ALLOCATED);
  EXPECT_EQ(untouched, 0x1234);

  // Closing the newest handle frees its number, and the next open must get it back.
  HWAVEOUT freed = opened_.back();
  opened_.pop_back();
  ASSERT_EQ(waveOutClose(freed), MMSYSERR_NOERROR);
  ASSERT_EQ(open(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(handle, freed);
}

using MciIds = MciFixture;

TEST_F(MciIds, OpenFailsOnceEveryIdOfTheRunHasBeenUsed) {
  runtime::closeEventLog();  // tens of thousands of opens need no log
  // A test device for the extension "xyz" plus an empty file lets C:\SONG.XYZ open.
  test::registerMciTestDevice("xyz", {});
  writeFile("song.xyz", {});
  MCIDEVICEID id = 0;
  MCIDEVICEID last = 0;
  // Each device is closed right away, yet the next ID is still the previous one plus 1: MCI IDs
  // are not reused within a run.
  while (open("C:\\SONG.XYZ", id) == 0) {
    ASSERT_EQ(id, MCIDEVICEID(last + 1)) << "IDs count up and are never reused";
    last = id;
    ASSERT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
  }
  EXPECT_EQ(last, 0xFFFEu);  // 0xFFFF stands for every device
  // After 0xFFFE the open fails with MCIERR_OUT_OF_MEMORY, writes 0 to id, and leaves no device
  // open.
  EXPECT_EQ(open("C:\\SONG.XYZ", id), MCIERROR(MCIERR_OUT_OF_MEMORY));
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(mmsystem::openMciDevices(), 0);

  // Only resetMci starts the numbering again, at 1.
  mmsystem::resetMci();
  ASSERT_EQ(open("C:\\SONG.XYZ", id), 0u);
  EXPECT_EQ(id, 1u);
}

class DropHandles : public WindowClassFixture {
 protected:
  void SetUp() override {
    WindowClassFixture::SetUp();
    // Drive C maps to "/", so "/song.wav" has a DOS name. DragAcceptFiles lets the window take
    // drops.
    kernel::setDriveTable({{'C', "/"}});
    window_ = CreateWindow(kClassName, "target", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(window_, 0);
    DragAcceptFiles(window_, TRUE);
  }
  void TearDown() override {
    shell::resetDrops();
    kernel::resetDrives();
    WindowClassFixture::TearDown();
  }

  HWND window_ = 0;
};

TEST_F(DropHandles, DeliveryFailsWhenEveryDropHandleIsLive) {
  int delivered = 0;
  while (shell::deliverDrop(window_, {"/song.wav"})) ++delivered;
  EXPECT_EQ(delivered, 0xFFFF);
  EXPECT_EQ(shell::liveDrops(), 0xFFFF);

  MSG msg{};
  ASSERT_TRUE(user::takePostedMessage(msg));
  ASSERT_EQ(msg.message, UINT(WM_DROPFILES));
  HDROP first = HDROP(msg.wParam);
  // DragFinish frees the first drop. Asking a finished handle for its file count then answers 0,
  // and there is room for one more delivery.
  DragFinish(first);
  EXPECT_EQ(DragQueryFile(first, 0xFFFF, nullptr, 0), 0u);
  EXPECT_TRUE(shell::deliverDrop(window_, {"/song.wav"}));
}

}  // namespace
}  // namespace tl::test
