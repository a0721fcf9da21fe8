// Internal to the Windows backends: String and wchar_t are both UTF-16 there.
#pragma once

#include <string>

#include "platform/rtl/system.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wchar_t is UTF-16");

inline const wchar_t* Wide(const String& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
inline String FromWide(const wchar_t* text) { return String(reinterpret_cast<const char16_t*>(text)); }
