// Internal to the Windows backend: a handle's path with every link resolved ("\\?\C:\..."),
// empty when the system cannot say; and the comparison of two such paths.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/os/win32/wide.h"
#include "platform/rtl/system.h"

inline String FinalPathOf(HANDLE handle) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return String();
    if (length < buffer.size()) return String(reinterpret_cast<const char16_t*>(buffer.data()), length);
    buffer.resize(length + 1);
  }
  return String();
}

inline bool SamePath(const String& a, const String& b) {
  return CompareStringOrdinal(Wide(a), static_cast<int>(a.size()), Wide(b), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}
