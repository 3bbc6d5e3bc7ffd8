#include "host/bus/desktop_bus.h"

#include <cstdlib>
#include <vector>

#include <sys/stat.h>

#include "media_player.h"
#include "mpris_service.h"

namespace tl::host::bus {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A display driver that lets the desktop bus in between the modal loop and the real driver.
class DesktopBusDisplay;
DesktopBusDisplay* attachedDisplay = nullptr;

class DesktopBusDisplay final : public user::DisplayDriver {
 public:
  DesktopBusDisplay(std::unique_ptr<user::DisplayDriver> inner, const std::string& address, bool scripted)
      : inner_(std::move(inner)), scripted_(scripted), service_(address, [driver = inner_.get()] { driver->wake(); }) {
    attachedDisplay = this;
  }
  ~DesktopBusDisplay() override {
    if (attachedDisplay == this) attachedDisplay = nullptr;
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
  std::optional<int> answerMessageBox(const user::MessageBoxInfo& box) override { return inner_->answerMessageBox(box); }
  user::DialogBaseUnits baseUnits(const std::string& fontName, int pointSize) override {
    return inner_->baseUnits(fontName, pointSize);
  }

  // The loop is idle, so whatever a performed request caused has been handled: the state is
  // published and its callers answered before anything else happens.
  user::IdleResult idle(const user::IdleRequest& request) override {
    service_.publish(player_.read());
    for (auto& caller : answerNext_) caller->answer();
    answerNext_.clear();
    if (!scripted_) {
      if (std::optional<Request> next = service_.takeRequest()) {
        perform(std::move(*next));
        return user::IdleResult::Continue;
      }
    }
    return inner_->idle(request);
  }

  BusWait performNext(std::chrono::milliseconds limit) {
    std::optional<Request> next = service_.takeRequest(limit);
    if (!next) return service_.available() ? BusWait::NoRequest : BusWait::NoBus;
    perform(std::move(*next));
    return BusWait::Performed;
  }

 private:
  void perform(Request request) {
    player_.perform(request.command);
    answerNext_.push_back(std::move(request.caller));
  }

  std::unique_ptr<user::DisplayDriver> inner_;
  bool scripted_;
  MediaPlayer player_;
  std::vector<std::unique_ptr<PendingCall>> answerNext_;
  MprisService service_;  // last: its thread ends before the rest goes
};

}  // namespace

std::optional<std::string> sessionBusAddress(bool scripted) {
  const std::string setting = environment("TONLARK_MPRIS");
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
  if (!address || !display) return display;
  return std::make_unique<DesktopBusDisplay>(std::move(display), *address, scripted);
}

BusWait performNextRequest(std::chrono::milliseconds limit) {
  if (!attachedDisplay) return BusWait::NoBus;
  return attachedDisplay->performNext(limit);
}

}  // namespace tl::host::bus
