// The Media Control Interface: device IDs, commands and notifications.
#include <mmsystem.h>

#include "host/task_resources.h"

namespace tl::mmsystem {
int openMciDevices() { return 0; }
}  // namespace tl::mmsystem

MCIERROR mciSendCommand(MCIDEVICEID, UINT, DWORD, DWORD_PTR) { return MCIERR_UNRECOGNIZED_COMMAND; }

BOOL mciGetErrorString(MCIERROR, LPSTR lpstrBuffer, UINT uLength) {
  if (lpstrBuffer && uLength > 0) lpstrBuffer[0] = '\0';
  return FALSE;
}
