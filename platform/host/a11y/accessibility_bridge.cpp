#include "host/a11y/accessibility_bridge.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "atspi_service.h"
#include "runtime/host_module.h"
#include "tree_builder.h"
#include "user/input.h"

namespace tl::host::a11y {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The D-Bus address of a unix socket: bytes outside [-0-9A-Za-z_/.\*] written as %XX.
std::string socketAddress(const std::string& path) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string address = "unix:path=";
  for (unsigned char byte : path) {
    if (std::isalnum(byte) || (byte != 0 && std::strchr("-_/.\\*", byte))) {
      address += char(byte);
    } else {
      address += '%';
      address += kHex[byte >> 4];
      address += kHex[byte & 0xf];
    }
  }
  return address;
}

// A display driver that keeps the accessibility bus up to date between the modal loop and the
// real driver. Program thread only, except wake().
class AccessibleDisplay final : public user::DisplayDriver {
 public:
  AccessibleDisplay(std::unique_ptr<user::DisplayDriver> inner, std::unique_ptr<AtspiService> service)
      : inner_(std::move(inner)), service_(std::move(service)) {}
  ~AccessibleDisplay() override {
    for (auto& [reply, done] : answerNext_) reply->answer(done);
  }

  void topLevelCreated(HWND hwnd) override {
    windows_.push_back(hwnd);
    changed_ = true;
    inner_->topLevelCreated(hwnd);
  }
  void topLevelDestroyed(HWND hwnd) override {
    std::erase(windows_, hwnd);
    changed_ = true;
    inner_->topLevelDestroyed(hwnd);
  }
  void topLevelShown(HWND hwnd, bool visible) override {
    changed_ = true;
    inner_->topLevelShown(hwnd, visible);
  }
  void windowChanged(HWND hwnd) override {
    changed_ = true;
    inner_->windowChanged(hwnd);
  }
  void openSystemMenu(HWND hwnd) override { inner_->openSystemMenu(hwnd); }
  void wake() override { inner_->wake(); }
  std::optional<int> answerMessageBox(const user::MessageBoxInfo& box) override {
    return inner_->answerMessageBox(box);
  }
  user::DialogBaseUnits baseUnits(const std::string& fontName, int pointSize) override {
    return inner_->baseUnits(fontName, pointSize);
  }
  std::optional<user::ScreenPlacement> screenPlacement(HWND hwnd) override { return inner_->screenPlacement(hwnd); }
  std::vector<user::DriverWindowView> driverWindows() override { return inner_->driverWindows(); }

  // The loop is idle, so whatever a performed request caused has been handled: the tree is
  // published and the callers answered before the next request is performed.
  user::IdleResult idle(const user::IdleRequest& request) override {
    publishChanges();
    for (auto& [reply, done] : answerNext_) reply->answer(done);
    answerNext_.clear();
    if (std::optional<Request> next = service_->takeRequest()) {
      bool done = perform(*next);
      answerNext_.emplace_back(std::move(next->reply), done);
      return user::IdleResult::Continue;
    }
    return inner_->idle(request);
  }

 private:
  // What the display shows changes without USER knowing: windows moved by the window manager
  // or their user, and the display's own windows.
  Screen currentScreen() {
    Screen screen;
    for (HWND hwnd : windows_)
      if (std::optional<user::ScreenPlacement> placement = inner_->screenPlacement(hwnd))
        screen.placements.emplace(hwnd, *placement);
    screen.driverWindows = inner_->driverWindows();
    return screen;
  }

  void publishChanges() {
    Screen screen = currentScreen();
    if (!changed_ && screen == screen_) return;
    changed_ = false;
    screen_ = std::move(screen);
    std::vector<user::WindowView> views;
    for (HWND hwnd : windows_)
      if (std::optional<user::WindowView> view = user::inspectWindow(hwnd); view && view->visible)
        views.push_back(std::move(*view));
    auto tree = std::make_shared<Tree>(buildTree(views, GetActiveWindow(), screen_));
    std::vector<Event> events = eventsBetween(*published_, *tree);
    published_ = tree;
    service_->publish(std::move(tree), events);
  }

  bool perform(const Request& request) {
    std::optional<Target> target = targetOf(request.node);
    if (!target || !target->control || !IsWindow(target->topLevel)) return false;
    const user::ControlView control = user::inspectControl(target->control);
    const HWND top = target->topLevel;
    using Kind = Request::Kind;
    user::InputRefusal refusal = user::InputRefusal::NoCommand;
    switch (request.kind) {
      case Kind::Action:
        refusal = target->item >= 0 ? user::clickListItem(top, control.id, target->item, true)
                                    : user::clickControl(top, control.id);
        break;
      case Kind::GrabFocus:
        refusal = user::focusControl(top, control.id);
        break;
      case Kind::SelectChild:
        refusal = user::clickListItem(top, control.id, request.index, false);
        break;
      case Kind::SetText:
      case Kind::InsertText:
      case Kind::DeleteText:
        if (control.kind != user::ControlKind::Edit) return false;
        refusal = replaceText(top, control.id, editedText(control.text, request));
        break;
      case Kind::DeselectChild:
      case Kind::ClearSelection:
        break;  // a list box of one selection has no way to select nothing
    }
    return refusal == user::InputRefusal::None;
  }

  // The field's text after an edit the screen reader asked for.
  static std::string editedText(const std::string& text, const Request& request) {
    const int count = characterCount(text);
    switch (request.kind) {
      case Request::Kind::InsertText: {
        size_t at = byteOffset(text, std::clamp(request.index, 0, count));
        return text.substr(0, at) + request.text + text.substr(at);
      }
      case Request::Kind::DeleteText: {
        int end = request.length < 0 ? count : std::clamp(request.length, 0, count);
        int start = std::clamp(request.index, 0, end);
        return text.substr(0, byteOffset(text, start)) + text.substr(byteOffset(text, end));
      }
      default:
        return request.text;
    }
  }

  // Focus (which selects the field's text, as Tab does) and type over it, or delete it.
  static user::InputRefusal replaceText(HWND top, int id, const std::string& text) {
    user::InputRefusal refusal = user::focusControl(top, id);
    if (refusal != user::InputRefusal::None) return refusal;
    if (text.empty()) return user::pressKey(top, user::Key{VK_DELETE});
    return user::typeText(top, text);
  }

  std::unique_ptr<user::DisplayDriver> inner_;
  Screen screen_;  // as last published
  std::vector<HWND> windows_;  // top-level windows, in creation order
  bool changed_ = true;
  SharedTree published_ = std::make_shared<Tree>();
  std::vector<std::pair<std::unique_ptr<PendingReply>, bool>> answerNext_;
  std::unique_ptr<AtspiService> service_;  // last: its thread ends before the rest goes
};

}  // namespace

std::optional<BusLocation> accessibilityBusLocation(bool scripted) {
  if (scripted || environment("TONLARK_ACCESSIBILITY") == "off") return std::nullopt;
  BusLocation location{environment("AT_SPI_BUS_ADDRESS"), environment("DBUS_SESSION_BUS_ADDRESS")};
  if (location.sessionBus.empty()) {
    std::string runtimeDir = environment("XDG_RUNTIME_DIR");
    struct stat info {};
    std::string socket = runtimeDir + "/bus";
    if (!runtimeDir.empty() && stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
      location.sessionBus = socketAddress(socket);
  }
  if (location.accessibilityBus.empty() && location.sessionBus.empty()) return std::nullopt;
  return location;
}

std::unique_ptr<user::DisplayDriver> attachAccessibility(std::unique_ptr<user::DisplayDriver> display, bool scripted) {
  std::optional<BusLocation> location = accessibilityBusLocation(scripted);
  if (!location || !display) return display;
  auto* module = runtime::hostModule<AtspiModule>();
  if (!module) return display;
  // The service wakes the display it was built around; that driver lives as long as the service.
  auto service = module->serve(location->accessibilityBus, location->sessionBus,
                               [driver = display.get()] { driver->wake(); });
  if (!service) return display;
  return std::make_unique<AccessibleDisplay>(std::move(display), std::move(service));
}

}  // namespace tl::host::a11y
