/*
 * Holds the modal-loop hook and beep sound that other services install, in one static record.
 * soundBeep does nothing until a beep sound has been set.
 */
#include "user/service_hooks.h"

#include "user_internal.h"

namespace tl::user {
namespace {

struct ServiceHooks {
  ModalLoopHook modalLoop;
  BeepSound beep = nullptr;
};

ServiceHooks& hooks() {
  static ServiceHooks theHooks;
  return theHooks;
}

}  // namespace

void setModalLoopHook(const ModalLoopHook& hook) { hooks().modalLoop = hook; }
void setBeepSound(BeepSound sound) { hooks().beep = sound; }

const ModalLoopHook& modalLoopHook() { return hooks().modalLoop; }

void soundBeep(UINT type) {
  if (hooks().beep) hooks().beep(type);
}

}  // namespace tl::user
