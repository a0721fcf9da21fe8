// The Windows calls of the update path: finding and closing the main program's window, and
// starting a program.
#pragma once

#include <cstdint>

#include "platform/rtl/system.h"

using TWindowHandle = uintptr_t;

// FindWindowW by class name alone; 0 when there is none.
TWindowHandle FindWindowByClass(const String& className);
// PostMessageW(window, WM_CLOSE, 0, 0).
bool PostCloseMessage(TWindowHandle window);
// ShellExecuteW: no owner, the verb "open", no working folder, SW_SHOW.
bool ShellExecuteOpen(const String& fileName, const String& parameters);
