// What test fixtures share: a task that starts over, and a plain window that messages can be
// posted to.
#pragma once

#include <windows.h>

#include "crt/task_state.h"

namespace tl::testing {

// Drops the state of every service (windows, devices, files, memory, drives, faults; the clock
// starts again, virtual), so that the next test meets a fresh task.
inline void startFreshTask() { tl::crt::resetTaskState(); }

// A top-level window of its own class, shown nowhere; its procedure is `proc`.
inline HWND createPlainWindow(const char* className, WNDPROC proc = DefWindowProc, const char* title = "") {
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = proc;
  windowClass.lpszClassName = className;
  RegisterClass(&windowClass);
  return CreateWindow(className, title, 0, 0, 0, 100, 100, 0, 0, 0, nullptr);
}

}  // namespace tl::testing
