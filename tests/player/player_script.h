// Script pieces shared by the player's scenario tests; the dialog's control numbers are the
// program's own (player/player_ids.h).
#pragma once

#include <string>

#include "player/player_ids.h"

namespace tl::test {

constexpr int kIdExit = 2;  // IDCANCEL

constexpr int kIconHand = 0x10;
constexpr int kIconExclamation = 0x30;

// Ends the splash at once, so the script goes on in the player dialog.
inline const std::string kSkipSplash = "key ESC\n";

}  // namespace tl::test
