/*
 * Puts a media-player service on the session bus in front of the program's display driver, so that
 * media keys and desktop players can drive the program between turns of its modal loop.
 * attachDesktopBus finds a bus address from the environment, reads the player controls from
 * resources and starts the service from the bus module; only when all three succeed does a
 * DesktopBusDisplay wrap the driver, otherwise the driver comes back unchanged. The wrapper passes
 * every display call on, tells its MediaPlayer of top-level windows, and at each idle publishes
 * state, answers earlier callers and performs at most one request. Scripted runs perform requests
 * through performNextRequest instead, which reaches the wrapper through a file-level pointer.
 */
#include "host/bus/desktop_bus.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include <sys/stat.h>

#include "media_player.h"
#include "mpris_service.h"
#include "runtime/clock.h"
#include "runtime/host_module.h"

namespace tl::host::bus {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A display driver that lets the desktop bus in between the modal loop and the real driver.
class DesktopBusDisplay;
// Set by each wrapper's constructor and cleared only by that same wrapper's destructor, so
// performNextRequest answers NoBus once it is gone.
DesktopBusDisplay* attachedDisplay = nullptr;

class DesktopBusDisplay final : public user::DisplayDriver {
 public:
  DesktopBusDisplay(std::unique_ptr<user::DisplayDriver> inner, PlayerControls controls,
                    std::unique_ptr<MprisService> service, bool scripted)
      : inner_(std::move(inner)), scripted_(scripted), player_(std::move(controls)), service_(std::move(service)) {
    attachedDisplay = this;
  }
  ~DesktopBusDisplay() override {
    if (attachedDisplay == this) attachedDisplay = nullptr;
    // Callers still waiting for their answer get it when the wrapper goes, so none is left without
    // a reply.
    for (auto& caller : answerNext_) caller->answer();
  }

  void topLevelCreated(HWND hwnd) override {
    player_.windowCreated(hwnd);
    inner_->topLevelCreated(hwnd);
  }
  void topLevelDestroyed(HWND hwnd) override {
    player_.windowDestroyed(hwnd);
    inner_->topLevelDestroyed(hwnd);
  }
  void topLevelShown(HWND hwnd, bool visible) override { inner_->topLevelShown(hwnd, visible); }
  void openSystemMenu(HWND hwnd) override { inner_->openSystemMenu(hwnd); }
  void windowChanged(HWND hwnd) override { inner_->windowChanged(hwnd); }
  void wake() override { inner_->wake(); }
  std::optional<int> answerMessageBox(const user::MessageBoxInfo& box) override {
    return inner_->answerMessageBox(box);
  }
  user::DialogBaseUnits baseUnits(const std::string& fontName, int pointSize) override {
    return inner_->baseUnits(fontName, pointSize);
  }

  // The loop is idle, so whatever a performed request caused has been handled: the state is
  // published and its callers answered before anything else happens.
  user::IdleResult idle(const user::IdleRequest& request) override {
    const PlayerState state = player_.read();
    service_->publish(state);
    service_->publishPosition(player_.positionUs(),
                              state.status == PlaybackStatus::Playing && !runtime::clockIsVirtual());
    for (auto& caller : answerNext_) caller->answer();
    answerNext_.clear();
    // When scripted, idle never takes requests; they run only through performNextRequest, at the
    // moments the script chooses.
    if (!scripted_) {
      if (std::optional<Request> next = service_->takeRequest()) {
        perform(std::move(*next));
        return user::IdleResult::Continue;
      }
    }
    return inner_->idle(request);
  }

  BusWait performNext(std::chrono::milliseconds limit) {
    std::optional<Request> next = service_->takeRequest(limit);
    // A request that does not come within `limit` means NoRequest while the service is still
    // available, and NoBus once it is not.
    if (!next) return service_->available() ? BusWait::NoRequest : BusWait::NoBus;
    perform(std::move(*next));
    return BusWait::Performed;
  }

 private:
  void perform(Request request) {
    // Seek and SetPosition go to player_.seek with the microsecond offset and track id; every
    // other command goes to perform with its value. A seek the player reports is announced before
    // any caller is answered.
    const bool seek = request.command == MediaCommand::Seek || request.command == MediaCommand::SetPosition;
    Outcome outcome = seek ? player_.seek(request.command, request.microseconds, request.trackId)
                           : player_.perform(request.command, request.value);
    if (outcome.seekedUs) service_->seeked(*outcome.seekedUs);
    // A request without a caller needs no reply. A refusal is sent at once; a success waits in
    // answerNext_ until the next idle, after the state it caused has been published.
    if (!request.caller) return;
    if (!outcome.refusal.empty())
      request.caller->refuse(outcome.refusal);
    else
      answerNext_.push_back(std::move(request.caller));
  }

  std::unique_ptr<user::DisplayDriver> inner_;
  bool scripted_;
  MediaPlayer player_;
  std::vector<std::unique_ptr<PendingCall>> answerNext_;
  std::unique_ptr<MprisService> service_;  // last: its thread ends before the rest goes
};

}  // namespace

// Hex digits are lowercase: "/run/user/1000/bus" passes unchanged, while a space becomes %20. A
// zero byte is escaped as %00, since strchr would otherwise match the string's terminator.
std::string unixSocketAddress(const std::string& socketPath) {
  // D-Bus addresses keep [-0-9A-Za-z_/.\*] as they are and write every other byte as %XX.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string address = "unix:path=";
  for (unsigned char byte : socketPath) {
    bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    if (plain || (byte != 0 && std::strchr("-_/.\\*", byte))) {
      address += char(byte);
    } else {
      address += '%';
      address += kHex[byte >> 4];
      address += kHex[byte & 0xf];
    }
  }
  return address;
}

std::unique_ptr<MprisService> serveMpris(const std::string& address, std::function<void()> wake) {
  BusModule* module = runtime::hostModule<BusModule>();
  return module ? module->serve(address, std::move(wake)) : nullptr;
}

std::optional<std::string> sessionBusAddress(bool scripted) {
  const std::string setting = environment("TONLARK_MPRIS");
  // "off" always disables the bus, and a scripted run needs exactly "on". Otherwise
  // DBUS_SESSION_BUS_ADDRESS wins when non-empty, then $XDG_RUNTIME_DIR/bus if it exists as a
  // socket.
  if (setting == "off" || (scripted && setting != "on")) return std::nullopt;
  if (std::string address = environment("DBUS_SESSION_BUS_ADDRESS"); !address.empty()) return address;
  if (std::string runtimeDir = environment("XDG_RUNTIME_DIR"); !runtimeDir.empty()) {
    std::string socketPath = runtimeDir + "/bus";
    struct stat info {};
    if (stat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return unixSocketAddress(socketPath);
  }
  return std::nullopt;
}

std::unique_ptr<user::DisplayDriver> attachDesktopBus(std::unique_ptr<user::DisplayDriver> display, bool scripted) {
  std::optional<std::string> address = sessionBusAddress(scripted);
  // Without an address, or with a null display, the display comes back as given and nothing is
  // started.
  if (!address || !display) return display;
  std::string why;
  std::optional<PlayerControls> controls = playerControlsFromResources(why);
  if (!controls) {
    std::cerr << "tonlark: no media keys: " << why << '\n';
    return display;
  }
  // The service wakes the display it was built around; that driver lives as long as the service.
  auto service = serveMpris(*address, [driver = display.get()] { driver->wake(); });
  // When the bus module cannot be loaded or serve fails, the program runs on without the bus.
  if (!service) return display;
  return std::make_unique<DesktopBusDisplay>(std::move(display), std::move(*controls), std::move(service), scripted);
}

BusWait performNextRequest(std::chrono::milliseconds limit) {
  if (!attachedDisplay) return BusWait::NoBus;
  return attachedDisplay->performNext(limit);
}

}  // namespace tl::host::bus
