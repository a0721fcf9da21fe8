// Internal to the Windows UI backend: the DPI of a window's monitor (per-monitor v2), and sizes
// kept at 96 DPI scaled to it. The newer user32 functions are found at run time, as the
// program also runs where they do not exist.
#pragma once

#include <windows.h>

UINT DpiOf(HWND hwnd);
inline int Scale(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }
// The window rectangle around a client rectangle, at a DPI.
void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);
