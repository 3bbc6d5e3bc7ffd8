// Locked moveable blocks of the local and global heaps, with their "Insufficient memory" message.
#include "sound/sound.h"

// Each Alloc function allocates a moveable block, locks it and returns the pointer; on failure it
// frees any handle, shows the memory message and returns NULL. Each Free function finds the handle
// from the pointer, then unlocks and frees it.
HGLOBAL hLastGlobalBlock = 0;

static void ShowInsufficientMemory(HWND hwnd)
{
  MessageBox(hwnd, "Insufficient memory", NULL, MB_OK | MB_ICONEXCLAMATION);
}

void NEAR* AllocLocalBlock(HWND hwnd, UINT uSize)
{
  HLOCAL hBlock = LocalAlloc(LMEM_MOVEABLE, uSize);
  void NEAR* pBlock = hBlock != 0 ? LocalLock(hBlock) : NULL;
  if (pBlock == NULL) {
    if (hBlock != 0)
      LocalFree(hBlock);
    ShowInsufficientMemory(hwnd);
  }
  return pBlock;
}

void FreeLocalBlock(void NEAR* pBlock)
{
  HLOCAL hBlock = LocalHandle(pBlock);
  LocalUnlock(hBlock);
  LocalFree(hBlock);
}

void FAR* AllocGlobalBlock(HWND hwnd, DWORD dwSize)
{
  HGLOBAL hBlock = GlobalAlloc(GMEM_MOVEABLE, dwSize);
  void FAR* lpBlock = hBlock != 0 ? GlobalLock(hBlock) : NULL;
  if (lpBlock == NULL) {
    if (hBlock != 0)
      GlobalFree(hBlock);
    ShowInsufficientMemory(hwnd);
    return NULL;
  }
  // DecodeVocFile reads this right after allocating, to hand the block's handle to
  // SubmitWaveBlock.
  hLastGlobalBlock = hBlock;
  return lpBlock;
}

void FreeGlobalBlock(void FAR* lpBlock)
{
  HGLOBAL hBlock = LOWORD(GlobalHandle(SELECTOROF(lpBlock)));
  GlobalUnlock(hBlock);
  GlobalFree(hBlock);
}
