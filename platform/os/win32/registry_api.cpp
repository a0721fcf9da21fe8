/*
 * Passes registry operations through to the Windows API, taking and returning the portable handle
 * type and the shared String text. Every call converts the handle with AsKey and the names with
 * Wide, and returns the Windows status code unchanged, so callers compare it with kMoreData,
 * kFileNotFound or zero. Handles come from CreateKey or OpenKey and must be closed with CloseKey.
 */
#include "platform/os/registry_api.h"

#include <windows.h>

#include <vector>

#include "platform/os/win32/wide.h"

namespace registry_api {

// The portable constants are the Windows values themselves, so types, access masks and status
// codes are passed through without any mapping.
static_assert(kRegSz == REG_SZ && kRegExpandSz == REG_EXPAND_SZ && kRegBinary == REG_BINARY &&
              kRegDword == REG_DWORD && kRegDwordBigEndian == REG_DWORD_BIG_ENDIAN && kRegQword == REG_QWORD);
static_assert(kKeyAllAccess == KEY_ALL_ACCESS && kKeyRead == KEY_READ && kKeyQueryValue == KEY_QUERY_VALUE &&
              kKeyEnumerateSubKeys == KEY_ENUMERATE_SUB_KEYS);
static_assert(kMoreData == ERROR_MORE_DATA && kFileNotFound == ERROR_FILE_NOT_FOUND);

namespace {

// The predefined key is the headers' own HKEY_CURRENT_USER, whatever its value on this system.
HKEY AsKey(RegHandle handle) {
  // Any other handle is one this file returned earlier from CreateKey or OpenKey.
  return handle == kHKeyCurrentUser ? HKEY_CURRENT_USER : reinterpret_cast<HKEY>(handle);
}

}  // namespace

long CreateKey(RegHandle parent, const String& subKey, uint32_t access, RegHandle& result) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  const LONG status = RegCreateKeyExW(AsKey(parent), Wide(subKey), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                      nullptr, &key, &disposition);
  // Assigned even on failure, when it holds null.
  result = reinterpret_cast<RegHandle>(key);
  return status;
}

long OpenKey(RegHandle parent, const String& subKey, uint32_t access, RegHandle& result) {
  HKEY key = nullptr;
  const LONG status = RegOpenKeyExW(AsKey(parent), Wide(subKey), 0, access, &key);
  result = reinterpret_cast<RegHandle>(key);
  return status;
}

long QueryValue(RegHandle key, const String& name, uint32_t* type, uint8_t* data, uint32_t* size) {
  DWORD valueType = 0;
  // The size is in and out: the room in data going in, the bytes stored (or needed, on kMoreData)
  // coming out; a null size asks for none.
  DWORD valueSize = size ? *size : 0;
  const LONG status = RegQueryValueExW(AsKey(key), Wide(name), nullptr, &valueType, data, size ? &valueSize : nullptr);
  if (type) *type = valueType;
  if (size) *size = valueSize;
  return status;
}

long SetValue(RegHandle key, const String& name, uint32_t type, const uint8_t* data, uint32_t size) {
  return RegSetValueExW(AsKey(key), Wide(name), 0, type, data, size);
}

long QueryInfoKey(RegHandle key, uint32_t& subKeys, uint32_t& maxSubKeyLength) {
  DWORD count = 0;
  DWORD longest = 0;
  // Only the subkey count and the longest subkey name length, in characters, are requested.
  const LONG status = RegQueryInfoKeyW(AsKey(key), nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr);
  subKeys = count;
  maxSubKeyLength = longest;
  return status;
}

long EnumKey(RegHandle key, uint32_t index, String& name) {
  std::vector<wchar_t> buffer(256);  // key names are at most 255 characters
  DWORD length = static_cast<DWORD>(buffer.size());
  const LONG status = RegEnumKeyExW(AsKey(key), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
  // name is left untouched on any failure, including the end of the list.
  if (status == ERROR_SUCCESS) name.assign(reinterpret_cast<const char16_t*>(buffer.data()), length);
  return status;
}

long DeleteKey(RegHandle parent, const String& subKey) {
  using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
  // Looked up once per process; where advapi32 lacks RegDeleteKeyExW, the plain delete is used
  // instead.
  static const auto deleteKeyEx = reinterpret_cast<DeleteKeyEx>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW")));
  if (deleteKeyEx) return deleteKeyEx(AsKey(parent), Wide(subKey), 0, 0);
  return RegDeleteKeyW(AsKey(parent), Wide(subKey));
}

long CloseKey(RegHandle key) { return RegCloseKey(AsKey(key)); }

}  // namespace registry_api
