// The accessibility bridge: the player on the AT-SPI 2 accessibility bus, joined to the display
// driver, so that a screen reader (Orca) reads every window and control and drives them. It sees
// USER only through its read-only view and its input path: the tree is rebuilt from the view
// when the modal loop is idle after something changed, and a screen reader's request is performed
// there, on the program's thread, as a user's input would be.
// Interactive runs join the accessibility bus when AT_SPI_BUS_ADDRESS names it or a session bus is
// there to ask (org.a11y.Bus), unless TONLARK_ACCESSIBILITY=off; scripted runs never do.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "user/display_driver.h"

namespace tl::host::a11y {

// Where to look for the accessibility bus: its own address, or the session bus to ask for it.
struct BusLocation {
  std::string accessibilityBus;
  std::string sessionBus;
};
std::optional<BusLocation> accessibilityBusLocation(bool scripted);

// `display` with the bridge joined to it when accessibilityBusLocation gives a place, else
// `display` itself. With no accessibility bus there the bridge stays silent.
std::unique_ptr<user::DisplayDriver> attachAccessibility(std::unique_ptr<user::DisplayDriver> display, bool scripted);

}  // namespace tl::host::a11y
