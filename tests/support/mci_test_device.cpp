/*
 * Implements a test MCI device whose behaviour is looked up by file extension: first in a
 * mutex-guarded registry that registerMciTestDevice fills, then in the TONLARK_MCI_TEST
 * environment variable. When this object file is linked in, static initialisation registers a
 * driver with mmsystem. That driver claims an extension only when a behaviour exists for it, and
 * opens a TestRenderer built from that behaviour. The renderer writes no samples: it moves a frame
 * position towards a length derived from lengthMs and answers the display-window status item. Each
 * open looks the behaviour up again, so registry changes take effect at the next open.
 */
#include "support/mci_test_device.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>

#include "base/text.h"
#include "audio/audio_mixer.h"
#include "mmsystem/mci_drivers.h"

namespace tl::test {

using mmsystem::MciDriverOpen;
using mmsystem::MciRenderer;

namespace {

// Behaviours registered from code, keyed by case-folded extension; the mutex guards every
// registration, clearing and lookup.
struct Registry {
  std::mutex mutex;
  std::map<std::string, MciTestBehaviour> devices;
};

// A function-local static is built on first use, so the driver's callbacks can reach it no matter
// when static initialisation runs them.
Registry& registry() {
  static Registry theRegistry;
  return theRegistry;
}

// Accepts only a whole decimal number: "500" gives 500, but "500x", "" and values past uint32_t
// fail, because from_chars must succeed and consume every character.
bool parseNumber(std::string_view text, uint32_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Counts rendered frames in silence while playing.
class TestRenderer final : public MciRenderer {
 public:
  // The length is widened to 64 bits before multiplying, so long lengths cannot overflow; 1000 ms
  // gives exactly kMixRateHz frames.
  TestRenderer(const MciTestBehaviour& behaviour, HWND ownWindow)
      : behaviour_(behaviour),
        ownWindow_(ownWindow),
        lengthFrames_(uint64_t(behaviour.lengthMs) * audio::kMixRateHz / 1000) {}
  // The renderer owns only the window openTestDevice made for it; a window passed in through
  // displayWindow is never destroyed here.
  ~TestRenderer() override {
    if (ownWindow_) DestroyWindow(ownWindow_);
  }

  // A configured play error returns before any state changes; otherwise play starts only while
  // frames remain, so with zero length or at the end playing() is false at once.
  MCIERROR start() override {
    if (behaviour_.playError) return behaviour_.playError;
    playing_ = position_ < lengthFrames_;
    return 0;
  }
  void halt() override { playing_ = false; }
  // The buffer is left as given; the position is clamped to the length. For example, with length
  // 1000, position 900 and 256 frames, the position becomes 1000 and play stops.
  void render(float*, size_t frames) override {
    if (!playing_) return;
    position_ = std::min(lengthFrames_, position_ + frames);
    if (position_ == lengthFrames_) playing_ = false;
  }
  bool playing() const override { return playing_; }
  bool failed() const override { return false; }
  // Only the display-window item is answered; a configured probe error takes precedence over the
  // window value.
  MCIERROR statusItem(DWORD item, DWORD& value) override {
    if (item != MCI_ANIM_STATUS_HWND) return MCIERR_UNSUPPORTED_ITEM;
    if (behaviour_.probeError) return behaviour_.probeError;
    value = ownWindow_ ? ownWindow_ : behaviour_.displayWindow;
    return 0;
  }
  HWND displayWindow() const override { return ownWindow_ ? ownWindow_ : behaviour_.displayWindow; }

 private:
  // A copy, so registry changes after the open do not reach an open device.
  const MciTestBehaviour behaviour_;
  const HWND ownWindow_;
  const uint64_t lengthFrames_;
  uint64_t position_ = 0;
  bool playing_ = false;
};

// A renderer with that behaviour; MCIERR_HARDWARE when its own window cannot be made.
MciDriverOpen openTestDevice(const MciTestBehaviour& behaviour) {
  // The window is a hidden popup (no WS_VISIBLE) with no parent; if it cannot be made, no renderer
  // is built.
  HWND ownWindow = 0;
  if (behaviour.ownDisplayWindow) {
    ownWindow = CreateWindow("Static", "MCI display", WS_POPUP, 0, 0, 160, 120, 0, 0, 0, nullptr);
    if (!ownWindow) return {nullptr, MCIERR_HARDWARE};
  }
  return {std::make_unique<TestRenderer>(behaviour, ownWindow), 0};
}

// Runs during static initialisation; the bool only triggers it. The open callback reports
// MCIERR_INVALID_DEVICE_NAME when the behaviour has vanished since the claim.
const bool registered = [] {
  mmsystem::registerMciDriver({kTestDeviceType,
                               [](std::string_view extension) { return mciTestBehaviourFor(extension).has_value(); },
                               [](const std::string&, std::string_view extension) -> MciDriverOpen {
                                 auto behaviour = mciTestBehaviourFor(extension);
                                 if (!behaviour) return {nullptr, MCIERR_INVALID_DEVICE_NAME};
                                 return openTestDevice(*behaviour);
                               },
                               true});
  return true;
}();

}  // namespace

void registerMciTestDevice(std::string_view extension, const MciTestBehaviour& behaviour) {
  std::lock_guard lock(registry().mutex);
  registry().devices[base::foldCaseOf(extension)] = behaviour;
}

void clearMciTestDevices() {
  std::lock_guard lock(registry().mutex);
  registry().devices.clear();
}

// Items are split on '+', each "name" or "name=number": "window+ms=500" sets the own window and
// 500 ms, and "probe-fails=5" sets probeError 5. A non-numeric argument ("ms=abc") fails before
// the name is checked, and "window=1", a bare "ms" and unknown names fail too.
std::optional<MciTestBehaviour> parseMciTestBehaviour(std::string_view items) {
  MciTestBehaviour behaviour;
  while (!items.empty()) {
    size_t plus = items.find('+');
    std::string_view item = items.substr(0, plus);
    items = plus == std::string_view::npos ? std::string_view() : items.substr(plus + 1);
    size_t equals = item.find('=');
    std::string_view name = item.substr(0, equals);
    std::string_view argument = equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
    bool hasArgument = equals != std::string_view::npos;
    uint32_t number = 0;
    if (hasArgument && !parseNumber(argument, number)) return std::nullopt;
    if (name == "probe-fails") {
      behaviour.probeError = hasArgument ? number : MCIERR_UNSUPPORTED_ITEM;
    } else if (name == "play-fails") {
      behaviour.playError = hasArgument ? number : MCIERR_HARDWARE;
    } else if (name == "window" && !hasArgument) {
      behaviour.ownDisplayWindow = true;
    } else if (name == "ms" && hasArgument) {
      behaviour.lengthMs = number;
    } else if (!name.empty() || hasArgument) {
      return std::nullopt;
    }
  }
  return behaviour;
}

// The environment is read and parsed again on every call, so changes to it between opens are seen.
std::optional<MciTestBehaviour> mciTestBehaviourFor(std::string_view extension) {
  std::string wanted = base::foldCaseOf(extension);
  {
    std::lock_guard lock(registry().mutex);
    auto it = registry().devices.find(wanted);
    if (it != registry().devices.end()) return it->second;
  }
  const char* spec = std::getenv("TONLARK_MCI_TEST");
  std::string_view entries = spec ? spec : "";
  while (!entries.empty()) {
    size_t semicolon = entries.find(';');
    std::string_view entry = entries.substr(0, semicolon);
    entries = semicolon == std::string_view::npos ? std::string_view() : entries.substr(semicolon + 1);
    size_t colon = entry.find(':');
    // The first entry with a matching extension decides: if it is malformed the result is nullopt
    // and later entries are not tried. An entry without a colon, such as "xyz", gives the default
    // behaviour.
    if (base::foldCaseOf(entry.substr(0, colon)) != wanted) continue;
    return parseMciTestBehaviour(colon == std::string_view::npos ? std::string_view() : entry.substr(colon + 1));
  }
  return std::nullopt;
}

}  // namespace tl::test
