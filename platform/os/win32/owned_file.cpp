/*
 * Windows side of TOwnedFile: zero means no handle, and Close returns 0 or the system's error
 * code.
 */
#include "platform/os/owned_file.h"

#include <windows.h>

TOwnedFile::TOwnedFile(intptr_t native) : fNative(native == 0 ? kNone : native) {}

int TOwnedFile::Close() {
  const intptr_t native = Release();
  if (native == kNone) return 0;
  return CloseHandle(reinterpret_cast<HANDLE>(native)) ? 0 : static_cast<int>(GetLastError());
}
