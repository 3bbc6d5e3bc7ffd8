// The task as a whole: the services that meet only at start-up are connected here, and tests drop
// every service's state at once.
#pragma once

namespace tl::crt {

// Connects what the services cannot see of each other: the task's resource counts for the event
// log, USER's windows to GDI, and the libraries the platform provides by name (BWCC.DLL). Idempotent.
void connectServices();
// Drops the state of every service: windows, timers and hooks, MCI devices, help, drops, GDI
// objects, drives, environment, libraries, memory, armed faults; the clock starts again (virtual).
// The services stay connected, so a test can start over as a fresh task.
void resetTaskState();

}  // namespace tl::crt
