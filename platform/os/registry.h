// The registry accessor, standing in for the platform's TRegistry: one current key at a time
// below a root key, typed reads and writes with the platform's error messages.
#pragma once

#include <cstdint>

#include "platform/os/registry_api.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/system.h"

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

namespace rtl_consts {
inline const String SInvalidRegType = u"Invalid data type for '%s'";
inline const String SRegGetDataFailed = u"Failed to get data for '%s'";
inline const String SRegSetDataFailed = u"Failed to set data for '%s'";
}  // namespace rtl_consts

// The keys that accessors given it opened and have not yet closed, so that tests see none leak.
struct TOpenKeyCount {
  int Open = 0;
};

class TRegistry {
 public:
  // With openKeys, every key this accessor opens and closes is counted there.
  explicit TRegistry(uint32_t access = registry_api::kKeyAllAccess, TOpenKeyCount* openKeys = nullptr);
  ~TRegistry();  // closes the current key
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  void SetRootKey(registry_api::RegHandle rootKey);
  void SetLazyWrite(bool lazyWrite) { fLazyWrite = lazyWrite; }

  // Makes Key (below the root) the current key; with canCreate, creates it and the keys above it.
  bool OpenKey(const String& key, bool canCreate);
  bool KeyExists(const String& key);
  void CloseKey();

  bool ValueExists(const String& name);
  // REG_SZ or REG_EXPAND_SZ (unexpanded), cut at the first NUL; size 0 gives "" whatever the type.
  String ReadString(const String& name);
  // REG_DWORD (REG_DWORD_BIG_ENDIAN taken in the same byte order); more than 4 bytes fails.
  int32_t ReadInteger(const String& name);
  // REG_SZ with its NUL, replacing a value of any type.
  void WriteString(const String& name, const String& value);
  // Deletes the key with all its subkeys; false when it did not exist or could not be deleted.
  bool DeleteKey(const String& key);

 private:
  uint32_t GetData(const String& name, uint8_t* buffer, uint32_t size, uint32_t& type);
  void DeleteTree(registry_api::RegHandle parent, const String& key);

  registry_api::RegHandle fRootKey = registry_api::kHKeyCurrentUser;
  registry_api::RegHandle fCurrentKey = 0;
  uint32_t fAccess;
  TOpenKeyCount* fOpenKeys;
  bool fLazyWrite = true;
};
