// The desktop bus: MPRIS 2 for the desktop's media keys and player controls, joined to the display
// driver. Requests from the bus are performed on the program's thread, through USER's input path
// on the player dialog, when the modal loop is idle; the player's state is read there too.
// Interactive runs join the session bus when there is one (DBUS_SESSION_BUS_ADDRESS, else
// $XDG_RUNTIME_DIR/bus) unless TONLARK_MPRIS=off; scripted runs only with TONLARK_MPRIS=on, and
// then perform requests only at the script's `bus` commands, so that they stay deterministic.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "user/display_driver.h"

namespace tl::host::bus {

// The bus address to serve on, or none: TONLARK_MPRIS and the session bus as described above.
std::optional<std::string> sessionBusAddress(bool scripted);

// `display` with the desktop bus joined to it when sessionBusAddress gives an address, else
// `display` itself. Nothing is printed either way; a bus that does not answer stays silent.
std::unique_ptr<user::DisplayDriver> attachDesktopBus(std::unique_ptr<user::DisplayDriver> display, bool scripted);

enum class BusWait { Performed, NoBus, NoRequest };
// For the script's `bus` command: waits up to `limit` (real time) for the next request from the
// bus and performs it.
BusWait performNextRequest(std::chrono::milliseconds limit);

}  // namespace tl::host::bus
