/*
 * Implements TRegistry over registry_api: one current key opened below a root, typed reads and a
 * string write on it, and recursive deletion. Every key opened, whether the current key or a
 * short-lived probe held by TScopedKey, adds one to the optional TOpenKeyCount, and every close
 * takes one off, so the count is back to zero when nothing is left open. ReadString and
 * ValueExists answer softly for a missing key or value. Other failed reads and writes throw
 * ERegistryException naming the value.
 */
#include "platform/os/registry.h"

#include <cstring>
#include <vector>

#include "platform/rtl/little_endian.h"

using namespace registry_api;

namespace {

// Without a counter, counting is skipped.
void Count(TOpenKeyCount* openKeys, int change) {
  if (openKeys) openKeys->Open += change;
}

// A key opened for one step, closed on every path.
class TScopedKey {
 public:
  explicit TScopedKey(TOpenKeyCount* openKeys) : fOpenKeys(openKeys) {}
  ~TScopedKey() { Close(); }
  TScopedKey(const TScopedKey&) = delete;
  TScopedKey& operator=(const TScopedKey&) = delete;

  // Closing first keeps at most one handle per probe, so reopening cannot leave a count behind.
  bool Open(RegHandle parent, const String& subKey, uint32_t access) {
    Close();
    RegHandle handle = 0;
    if (registry_api::OpenKey(parent, subKey, access, handle) != kSuccess) return false;
    fHandle = handle;
    Count(fOpenKeys, +1);
    return true;
  }
  void Close() {
    if (fHandle) {
      registry_api::CloseKey(fHandle);
      Count(fOpenKeys, -1);
      fHandle = 0;
    }
  }
  RegHandle Get() const { return fHandle; }

 private:
  RegHandle fHandle = 0;
  TOpenKeyCount* fOpenKeys;
};

[[noreturn]] void Fail(const String& format, const String& name) { throw ERegistryException(Format(format, {name})); }

}  // namespace

TRegistry::TRegistry(uint32_t access, TOpenKeyCount* openKeys) : fAccess(access), fOpenKeys(openKeys) {}

TRegistry::~TRegistry() { CloseKey(); }

// Changing the root drops the current key, which was opened below the old root.
void TRegistry::SetRootKey(RegHandle rootKey) {
  CloseKey();
  fRootKey = rootKey;
}

bool TRegistry::OpenKey(const String& key, bool canCreate) {
  RegHandle handle = 0;
  // The new key is opened before the old one is closed, so a failed open leaves the current key as
  // it was.
  const long status = canCreate ? registry_api::CreateKey(fRootKey, key, fAccess, handle)
                                : registry_api::OpenKey(fRootKey, key, fAccess, handle);
  if (status != kSuccess) return false;
  CloseKey();
  fCurrentKey = handle;
  Count(fOpenKeys, +1);
  return true;
}

bool TRegistry::KeyExists(const String& key) {
  TScopedKey probe(fOpenKeys);
  // Only query and enumerate rights are asked, so a readable but unwritable key still exists; the
  // probe closes on return.
  return probe.Open(fRootKey, key, kKeyQueryValue | kKeyEnumerateSubKeys);
}

void TRegistry::CloseKey() {
  if (!fCurrentKey) return;
  // Lazy writing leaves flushing to the system; nothing is flushed here either way.
  registry_api::CloseKey(fCurrentKey);
  Count(fOpenKeys, -1);
  fCurrentKey = 0;
}

bool TRegistry::ValueExists(const String& name) {
  uint32_t type = 0;
  uint32_t size = 0;
  // No buffer asks for type and size only; with no current key the answer is false.
  return fCurrentKey && QueryValue(fCurrentKey, name, &type, nullptr, &size) == kSuccess;
}

uint32_t TRegistry::GetData(const String& name, uint8_t* buffer, uint32_t size, uint32_t& type) {
  // size goes in as the buffer length and comes back as the bytes written; a buffer too short
  // fails here rather than truncating.
  if (QueryValue(fCurrentKey, name, &type, buffer, &size) != kSuccess) Fail(rtl_consts::SRegGetDataFailed, name);
  return size;
}

String TRegistry::ReadString(const String& name) {
  uint32_t type = 0;
  uint32_t size = 0;
  // A missing key, a missing value or an empty value gives an empty string before the type is
  // checked.
  if (!fCurrentKey || QueryValue(fCurrentKey, name, &type, nullptr, &size) != kSuccess || size == 0) return String();
  std::vector<uint8_t> data(size);
  size = GetData(name, data.data(), size, type);
  if (type != kRegSz && type != kRegExpandSz) Fail(rtl_consts::SInvalidRegType, name);
  // The bytes become size/2 UTF-16 units, and an odd last byte is dropped. For example, 10 bytes
  // holding "abcd" and a NUL give five units, cut to "abcd".
  String text(size / 2, u'\0');
  std::memcpy(text.data(), data.data(), text.size() * 2);
  const size_t nul = text.find(u'\0');
  if (nul != String::npos) text.resize(nul);
  return text;
}

int32_t TRegistry::ReadInteger(const String& name) {
  // A value longer than 4 bytes fails in GetData; a shorter one leaves the rest zero, so the 2
  // bytes 01 00 read as 1.
  uint8_t bytes[4] = {0, 0, 0, 0};
  uint32_t type = 0;
  GetData(name, bytes, sizeof bytes, type);
  if (type != kRegDword && type != kRegDwordBigEndian) Fail(rtl_consts::SInvalidRegType, name);
  return static_cast<int32_t>(LoadLittleEndian(bytes, sizeof bytes));
}

void TRegistry::WriteString(const String& name, const String& value) {
  // The NUL is stored with the text at 2 bytes a unit, so "ab" stores 6 bytes.
  const String data = value + u'\0';
  if (!fCurrentKey || SetValue(fCurrentKey, name, kRegSz, reinterpret_cast<const uint8_t*>(data.data()),
                               static_cast<uint32_t>(data.size() * 2)) != kSuccess)
    Fail(rtl_consts::SRegSetDataFailed, name);
}

void TRegistry::DeleteTree(RegHandle parent, const String& key) {
  {
    // This scope closes the key before it is deleted below.
    TScopedKey opened(fOpenKeys);
    if (opened.Open(parent, key, kKeyRead)) {
      uint32_t subKeys = 0;
      uint32_t longest = 0;
      if (QueryInfoKey(opened.Get(), subKeys, longest) == kSuccess) {
        // From the last down, so that deleting does not shift the indices still to come.
        for (uint32_t i = subKeys; i-- > 0;) {
          String child;
          // A child that cannot be enumerated is left in place. The final delete's status is not
          // checked; DeleteKey's recheck decides the outcome.
          if (EnumKey(opened.Get(), i, child) == kSuccess) DeleteTree(opened.Get(), child);
        }
      }
    }
  }
  registry_api::DeleteKey(parent, key);
}

bool TRegistry::DeleteKey(const String& key) {
  if (!KeyExists(key)) return false;
  DeleteTree(fRootKey, key);
  // Success is judged by the key being gone afterwards, not by the status of any delete call.
  return !KeyExists(key);
}
