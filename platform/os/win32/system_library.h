// A DLL of the system, loaded from System32 and nowhere else: the program's own folder, which
// the loader would search first for a static import, is never asked. Freed with the object.
#pragma once

#include <windows.h>

class TSystemLibrary {
 public:
  explicit TSystemLibrary(const wchar_t* name) : fModule(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
  ~TSystemLibrary() {
    if (fModule) FreeLibrary(fModule);
  }
  TSystemLibrary(const TSystemLibrary&) = delete;
  TSystemLibrary& operator=(const TSystemLibrary&) = delete;

  // The function of that name, or nullptr when the library or the function is missing.
  template <typename Function>
  Function* Find(const char* name) const {
    return fModule ? reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(fModule, name))) : nullptr;
  }

 private:
  HMODULE fModule;
};
