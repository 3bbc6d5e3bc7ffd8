// The process entry point: sets up the task from the runtime configuration and calls WinMain.
#include <crt.h>
#include <windows.h>

int main() { return WinMain(1, 0, const_cast<LPSTR>(""), SW_SHOWNORMAL); }
