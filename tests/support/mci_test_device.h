// A test MCI device type: a silent element of a set length whose answers tests choose, for the
// cases the real devices never show (a failing probe, a failing play, a display window).
//
// Linked into the test programs and the test build of the player (tonlark_test), where it
// registers itself as an MCI driver; the product knows nothing of it.
// In code:  tl::test::registerMciTestDevice("xyz", {.displayWindow = hwnd});
// In scripted runs of tonlark_test, the environment:  TONLARK_MCI_TEST="xyz:window+ms=500;bad:probe-fails"
//   entries separated by ';', each EXTENSION:ITEM+ITEM..., the items:
//     probe-fails[=CODE]  MCI_STATUS item 0x4003 fails (default code MCIERR_UNSUPPORTED_ITEM)
//     play-fails[=CODE]   MCI_PLAY fails (default code MCIERR_HARDWARE)
//     window              the device creates a hidden top-level window at the open, answers it
//                         for item 0x4003 and destroys it at the close
//     ms=N                the element plays N milliseconds (default 1000)
// A test device claims its extension before win.ini and the built-in table do; its device type
// is "testdevice". Files still have to exist to be opened.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <mmsystem.h>

#include "mmsystem/mci_device.h"

namespace tl::test {

constexpr const char* kTestDeviceType = "testdevice";

struct MciTestBehaviour {
  MCIERROR probeError = 0;        // non-zero: item 0x4003 fails with it
  MCIERROR playError = 0;         // non-zero: MCI_PLAY fails with it
  HWND displayWindow = 0;         // item 0x4003 answers this window
  bool ownDisplayWindow = false;  // a hidden window made by the device, see above
  uint32_t lengthMs = 1000;
};

// Registered devices replace an earlier one of the same extension (any case, without the dot).
void registerMciTestDevice(std::string_view extension, const MciTestBehaviour& behaviour);
void clearMciTestDevices();

// One entry's items ("window+ms=500"); nullopt when malformed.
std::optional<MciTestBehaviour> parseMciTestBehaviour(std::string_view items);
// The behaviour for an extension: registered in code, else from TONLARK_MCI_TEST.
std::optional<MciTestBehaviour> mciTestBehaviourFor(std::string_view extension);

}  // namespace tl::test
