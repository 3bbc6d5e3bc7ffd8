#include "user/display_driver.h"

#include <mutex>

namespace tl::user {
namespace {

// Until a driver is installed: no pixels and no input, so an idle modal loop ends the run and a
// message box takes its default button.
class NoDisplay final : public DisplayDriver {
 public:
  IdleResult idle(const IdleRequest&) override { return IdleResult::EndRun; }
  std::optional<int> answerMessageBox(const MessageBoxInfo& box) override { return box.defaultButton; }
};

std::unique_ptr<DisplayDriver>& installed() {
  static std::unique_ptr<DisplayDriver> driver;
  return driver;
}

std::mutex& installMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

DialogBaseUnits DisplayDriver::baseUnits(const std::string& fontName, int pointSize) {
  (void)fontName;
  if (pointSize <= 0) return DialogBaseUnits{};
  // A font's average character width and height at 96 dots per inch, with its leading.
  int height = (pointSize * 96 + 36) / 72 + 3;
  return DialogBaseUnits{height / 2, height};
}

DisplayDriver& displayDriver() {
  std::lock_guard lock(installMutex());
  auto& driver = installed();
  if (!driver) driver = std::make_unique<NoDisplay>();
  return *driver;
}

void setDisplayDriver(std::unique_ptr<DisplayDriver> driver) {
  std::lock_guard lock(installMutex());
  installed() = std::move(driver);
}

}  // namespace tl::user
