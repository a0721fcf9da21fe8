// Internal to the Windows UI backend: painting the controls we draw ourselves (the panel and
// the activity indicator), through a memory bitmap so that nothing flickers.
#pragma once

#include <windows.h>

#include "platform/ui/controls.h"

void PaintBuffered(HWND hwnd, TControl& control, HFONT font);
