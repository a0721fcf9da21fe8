// Internal to the Windows UI backend: the window classes of the controls we make ourselves,
// and the one window procedure they share.
#pragma once

#include <windows.h>

#include "platform/ui/controls.h"

inline constexpr wchar_t kTimerWindowClass[] = L"QuorvexTimerWindow";
inline constexpr wchar_t kPanelClass[] = L"TPanel";
inline constexpr wchar_t kIndicatorClass[] = L"TActivityIndicator";

void RegisterWindowClass(const wchar_t* name, WNDPROC windowProc, UINT style);
// A form's window class is named after the form, "T" + its name, as the framework names it.
String FormClassName(const TControl& control);
LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
