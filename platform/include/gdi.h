// GDI: bitmaps from resources, device contexts, BitBlt.
#pragma once

#include "wintypes.h"

#define SRCCOPY 0x00CC0020L

typedef struct tagBITMAP {
  int bmType;
  int bmWidth;
  int bmHeight;
  int bmWidthBytes;
  BYTE bmPlanes;
  BYTE bmBitsPixel;
  void FAR* bmBits;
} BITMAP;

HBITMAP LoadBitmap(HINSTANCE hinst, LPCSTR lpszBitmap);
int GetObject(HGDIOBJ hgdiobj, int cbBuffer, void FAR* lpvObject);
BOOL DeleteObject(HGDIOBJ hgdiobj);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj);  // the previous object, or NULL when it fails
BOOL BitBlt(HDC hdcDest, int nXDest, int nYDest, int nWidth, int nHeight, HDC hdcSrc, int nXSrc, int nYSrc,
            DWORD dwRop);
