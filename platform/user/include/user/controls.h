// The window procedures of USER's standard classes, for classes that build on them (the control library).
#pragma once

#include <windows.h>

namespace tl::user {

constexpr const char* kDialogClassName = "#32770";

LRESULT buttonWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT editWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT staticWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT listBoxWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT dialogWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// How often an edit control's text was replaced with WM_SETTEXT: a new text shows from its start.
unsigned editTextSets(HWND edit);

}  // namespace tl::user
