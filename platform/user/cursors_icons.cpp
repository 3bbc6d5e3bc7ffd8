// Icons from the program's resources, the stock cursors, SetCursor.
#include "kernel/resources.h"
#include "user/inspect.h"
#include "user_internal.h"

namespace tl::user {
namespace {

// Stock cursor handles are the small numbers 1 to 3; cursorName gives their names and an empty
// string for any other handle.
constexpr HCURSOR kArrow = 1, kIBeam = 2, kWait = 3;

struct IconState {
  // The handle value minus kFirstIcon indexes this vector; e.g. handle 0x12 is icons[2].
  std::vector<const tl::res::Icon*> icons;  // handle - kFirstIcon
  HCURSOR current = kArrow;
};
// Program icon handles start here, above the stock icon handles 1 to 5 that LoadIcon gives.
constexpr HICON kFirstIcon = 0x10;

IconState& state() {
  static IconState instance;
  return instance;
}

}  // namespace

void resetCursorsAndIcons() { state() = IconState{}; }

std::string cursorName(HCURSOR cursor) {
  switch (cursor) {
    case kArrow:
      return "arrow";
    case kIBeam:
      return "ibeam";
    case kWait:
      return "wait";
    default:
      return "";
  }
}

const tl::res::Icon* iconResource(HICON icon) {
  auto& icons = state().icons;
  // Stock handles below kFirstIcon and handles never issued give null.
  if (icon < kFirstIcon || icon - kFirstIcon >= static_cast<int>(icons.size())) return nullptr;
  return icons[icon - kFirstIcon];
}

}  // namespace tl::user

using namespace tl::user;

HICON LoadIcon(HINSTANCE hinst, LPCSTR pszIcon) {
  if (!pszIcon) return 0;
  if (!hinst) {
    // The stock icons have no pictures of ours; their handles stand for them.
    if (!IS_INTRESOURCE(pszIcon)) return 0;
    auto id = reinterpret_cast<uintptr_t>(pszIcon);
    // Stock ids 32512 to 32516 become handles 1 to 5; e.g. 32514 gives 3.
    return (id >= 32512 && id <= 32516) ? static_cast<HICON>(id - 32512 + 1) : 0;
  }
  const tl::res::Icon* icon = tl::res::findIcon(tl::res::resourceName(pszIcon));
  if (!icon) return 0;
  auto& icons = state().icons;
  // Loading the same resource again returns the handle it already has.
  for (size_t i = 0; i < icons.size(); ++i)
    if (icons[i] == icon) return static_cast<HICON>(kFirstIcon + i);
  // Program handles stay below 0xFFF0; past that, loading fails with 0.
  if (icons.size() >= 0xFFF0 - kFirstIcon) return 0;
  icons.push_back(icon);
  return static_cast<HICON>(kFirstIcon + icons.size() - 1);
}

HCURSOR LoadCursor(HINSTANCE hinst, LPCSTR pszCursor) {
  if (hinst || !IS_INTRESOURCE(pszCursor)) return 0;
  switch (reinterpret_cast<uintptr_t>(pszCursor)) {
    case 32512:
      return kArrow;
    case 32513:
      return kIBeam;
    case 32514:
      return kWait;
    default:
      return 0;
  }
}

// Only records the handle; any value is accepted, 0 included.
HCURSOR SetCursor(HCURSOR hcur) {
  HCURSOR previous = state().current;
  state().current = hcur;
  return previous;
}
