#include "platform/os/process_environment.h"

#include <windows.h>

#include <cstdlib>

bool RestrictDllSearchToSystem32() {
  const bool restricted = SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != 0;
  const bool noCurrentFolder = SetDllDirectoryW(L"") != 0;
  return restricted && noCurrentFolder;
}

void ClearEnvironmentVariable(const std::string& name) {
  // The C library keeps its own copy, which Connector/C reads through getenv.
  _putenv_s(name.c_str(), "");
  SetEnvironmentVariableA(name.c_str(), nullptr);
}
