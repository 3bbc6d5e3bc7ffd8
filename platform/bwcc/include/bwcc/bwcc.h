// The custom control library "BWCC.DLL": its classes exist while the library is loaded.
#pragma once

namespace tl::bwcc {

// Registers Bordlg, BorBtn, BorRadio, BorCheck and BorShade; called by LoadLibrary("BWCC.DLL").
bool registerClasses();
// Called by the FreeLibrary that ends the last load.
void unregisterClasses();

}  // namespace tl::bwcc
