// SHELL: files dragged from the desktop and dropped on a window.
#pragma once

#include "wintypes.h"

void DragAcceptFiles(HWND hwnd, BOOL fAccept);
// Index 0xFFFF: the number of files. No buffer: the length of that file's path. Else copies the path.
UINT DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cb);
void DragFinish(HDROP hDrop);
