/*
 * Finds a window's DPI and fits a window rectangle to it, calling newer user32 functions only
 * where the system exports them, otherwise falling back to system-wide values.
 */
#include "platform/ui/win32/dpi.h"

#include "platform/os/win32/system_library.h"
#include "platform/ui/win32/gdi_objects.h"

namespace {

// user32's functions that older systems lack, reached one way.
const TSystemLibrary& User32() {
  // One library object, made on first use.
  static const TSystemLibrary user32(L"user32.dll");
  return user32;
}

}  // namespace

UINT DpiOf(HWND hwnd) {
  static const auto getDpiForWindow = User32().Find<UINT WINAPI(HWND)>("GetDpiForWindow");
  if (hwnd && getDpiForWindow) {
    const UINT dpi = getDpiForWindow(hwnd);
    if (dpi) return dpi;
  }
  const TWindowDC screen(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen.Get(), LOGPIXELSX) : 0;
  // A zero from GetDpiForWindow falls back to the screen's DPI, then to 96.
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
  static const auto adjustForDpi =
      User32().Find<BOOL WINAPI(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  if (adjustForDpi) adjustForDpi(&rect, style, FALSE, exStyle, dpi);
  else AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}
