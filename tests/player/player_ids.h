// Control IDs of the player dialog and script pieces shared by the player's scenario tests.
#pragma once

#include <string>

namespace tl::test {

constexpr int kIdExit = 2;  // IDCANCEL
constexpr int kIdPath = 401;
constexpr int kIdStatus = 402;
constexpr int kIdAll = 403;
constexpr int kIdPause = 404;
constexpr int kIdContinue = 405;
constexpr int kIdStop = 406;
constexpr int kIdFileName = 422;
constexpr int kIdFiles = 424;
constexpr int kIdDirs = 426;
constexpr int kIdQueue = 428;
constexpr int kIdWave = 429;
constexpr int kIdMusic = 430;
constexpr int kIdVoice = 431;
constexpr int kIdMci = 432;
constexpr int kIdPlay = 435;
constexpr int kIdOpen = 438;
constexpr int kIdLoop = 439;
constexpr int kIdRandom = 440;
constexpr int kIdAutostart = 441;
constexpr int kIdRepeat = 442;
constexpr int kIdClear = 451;

constexpr int kIconHand = 0x10;
constexpr int kIconExclamation = 0x30;

// Ends the splash at once, so the script goes on in the player dialog.
inline const std::string kSkipSplash = "key ESC\n";

}  // namespace tl::test
