// The registry functions the registry accessor needs, in the shape of the Windows API
// (status codes, handles, raw value bytes). Two backends: the real registry on Windows,
// and an in-memory registry that keeps keys, value types and raw bytes as Windows does.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/system.h"

namespace registry_api {

using RegHandle = uintptr_t;
inline constexpr RegHandle kHKeyCurrentUser = 0x80000001;

// Status codes and value types carry the Windows numbers on every backend.
enum Status : long {
  kSuccess = 0,
  kFileNotFound = 2,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidParameter = 87,
  kMoreData = 234,
  kNoMoreItems = 259,
  kKeyDeleted = 1018,
};

enum ValueType : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegMultiSz = 7,
  kRegQword = 11,
};

inline constexpr uint32_t kKeyRead = 0x20019;
inline constexpr uint32_t kKeyAllAccess = 0xF003F;
inline constexpr uint32_t kKeyQueryValue = 0x0001;
inline constexpr uint32_t kKeyEnumerateSubKeys = 0x0008;

// RegCreateKeyExW: non-volatile, no class, no security attributes.
long CreateKey(RegHandle parent, const String& subKey, uint32_t access, RegHandle& result);
// RegOpenKeyExW.
long OpenKey(RegHandle parent, const String& subKey, uint32_t access, RegHandle& result);
// RegQueryValueExW: data may be null to ask for type and size; a short buffer gives kMoreData
// with the size needed.
long QueryValue(RegHandle key, const String& name, uint32_t* type, uint8_t* data, uint32_t* size);
// RegSetValueExW.
long SetValue(RegHandle key, const String& name, uint32_t type, const uint8_t* data, uint32_t size);
// RegQueryInfoKeyW: the number of subkeys and the longest subkey name.
long QueryInfoKey(RegHandle key, uint32_t& subKeys, uint32_t& maxSubKeyLength);
// RegEnumKeyExW.
long EnumKey(RegHandle key, uint32_t index, String& name);
// RegDeleteKeyExW (RegDeleteKeyW where that is missing): a key without subkeys.
long DeleteKey(RegHandle parent, const String& subKey);
// RegCloseKey.
long CloseKey(RegHandle key);

}  // namespace registry_api
