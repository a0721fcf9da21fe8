#include "platform/os/named_mutex.h"

#include <windows.h>

#include "platform/os/win32/wide.h"

TNamedMutex::TNamedMutex(const String& name) : fHandle(0) {
  const HANDLE handle = CreateMutexW(nullptr, FALSE, Wide(u"Local\\" + name));
  // A mutex made by another account answers with access denied: it exists all the same.
  fAlreadyExists = handle ? GetLastError() == ERROR_ALREADY_EXISTS : GetLastError() == ERROR_ACCESS_DENIED;
  fHandle = reinterpret_cast<intptr_t>(handle);
}

TNamedMutex::~TNamedMutex() {
  if (fHandle) CloseHandle(reinterpret_cast<HANDLE>(fHandle));
}
