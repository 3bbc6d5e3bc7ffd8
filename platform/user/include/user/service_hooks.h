// What a service beside USER lends it without USER linking that service: a share of the modal
// loop (MMSYSTEM delivers its notifications there) and the tone of MessageBeep. Installed when
// the services are connected; a part not installed does nothing, and installing {} takes it away.
#pragma once

#include <windows.h>

namespace tl::user {

struct ModalLoopHook {
  using Wake = void (*)();
  // As a modal loop starts: given the loop's wake-up, which any thread may call to end its wait.
  void (*starting)(Wake wake) = nullptr;
  // At each turn of the loop, on the program's thread, before timers and posted messages.
  void (*eachTurn)() = nullptr;
};
void setModalLoopHook(const ModalLoopHook& hook);

// MessageBeep's sound, made after the beep is logged.
using BeepSound = void (*)(UINT type);
void setBeepSound(BeepSound sound);

}  // namespace tl::user
