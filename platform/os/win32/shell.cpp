#include "platform/os/shell.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/os/win32/wide.h"

TWindowHandle FindWindowByClass(const String& className) {
  return reinterpret_cast<TWindowHandle>(FindWindowW(Wide(className), nullptr));
}

bool PostCloseMessage(TWindowHandle window) {
  return PostMessageW(reinterpret_cast<HWND>(window), WM_CLOSE, 0, 0) != 0;
}

bool ShellExecuteOpen(const String& fileName, const String& parameters) {
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", Wide(fileName), parameters.empty() ? nullptr : Wide(parameters),
                                         nullptr, SW_SHOW);
  return reinterpret_cast<INT_PTR>(result) > 32;
}
