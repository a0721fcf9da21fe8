/*
 * Loads libmariadb.dll once from the program's own folder and hands that module to the delay-load
 * helper, so delay-loaded calls into the library bind to it instead of a copy found by searching.
 * LoadDatabaseClient must run before the library's first call; a failed load makes every call
 * throw.
 */
#include "platform/db/database_client.h"

#include <windows.h>
#include <delayimp.h>

#include <cstring>
#include <string>

#include "platform/db/uni_dac.h"

namespace {

HMODULE gClient = nullptr;

// The delay-load helper asks here first: the library already loaded, never one it would search for.
FARPROC WINAPI GiveLoadedClient(unsigned reason, PDelayLoadInfo info) {
  if (reason == dliNotePreLoadLibrary && info && info->szDll && _stricmp(info->szDll, "libmariadb.dll") == 0)
    return reinterpret_cast<FARPROC>(gClient);
  return nullptr;
}

HMODULE LoadBesideProgram() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A length equal to the buffer's size means the name was cut short, so nothing is loaded.
  if (length == 0 || length >= path.size()) return nullptr;
  path.resize(length);
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return nullptr;
  path.resize(slash + 1);
  path += L"libmariadb.dll";
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

void LoadDatabaseClient() {
  static const HMODULE client = [] {
    gClient = LoadBesideProgram();
    if (gClient) __pfnDliNotifyHook2 = GiveLoadedClient;
    return gClient;
  }();
  if (!client)
    throw EDatabaseError(u"The database client libmariadb.dll could not be loaded from the program's folder");
}
