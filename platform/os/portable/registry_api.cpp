// An in-memory registry for the portable backend. Like the Windows registry it keeps keys in a
// tree below each root, compares key and value names without regard to case, stores each
// value's type and raw bytes, and hands out handles that name a key until they are closed.
#include "platform/os/registry_api.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace registry_api {
namespace {

// Folds only ASCII a to z; other letters keep their case and so compare case-sensitively.
String Folded(const String& name) {
  String folded = name;
  for (auto& c : folded)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return folded;
}

struct Value {
  String name;
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
};

struct Key {
  String name;
  // Keyed by folded name, while each Key keeps the spelling it was first created with, so EnumKey
  // and QueryInfoKey report that spelling.
  std::map<String, std::unique_ptr<Key>> subKeys;  // by folded name
  std::map<String, Value> values;                  // by folded name
};

struct Registry {
  Key currentUser;
  // A handle stores a path, not a pointer, so it survives changes to other keys and notices when
  // its own key is deleted.
  std::map<RegHandle, std::vector<String>> handles;  // handle -> folded names from the root
  // Handles count up from 0x1000 and are never reused.
  RegHandle nextHandle = 0x1000;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Splits on backslashes and drops empty parts, so a doubled or trailing backslash adds no part.
std::vector<String> SplitPath(const String& path) {
  std::vector<String> parts;
  String part;
  for (char16_t c : path) {
    if (c == u'\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The path of a handle, or false when the handle is unknown.
bool PathOf(RegHandle handle, std::vector<String>& path) {
  // The current-user root needs no entry in the handle table and always resolves to an empty path.
  if (handle == kHKeyCurrentUser) {
    path.clear();
    return true;
  }
  const auto it = TheRegistry().handles.find(handle);
  if (it == TheRegistry().handles.end()) return false;
  path = it->second;
  return true;
}

Key* Find(const std::vector<String>& path) {
  Key* key = &TheRegistry().currentUser;
  for (const String& part : path) {
    const auto it = key->subKeys.find(part);
    if (it == key->subKeys.end()) return nullptr;
    key = it->second.get();
  }
  return key;
}

// The key behind a handle; kKeyDeleted when it has gone since it was opened.
long Resolve(RegHandle handle, Key*& key) {
  std::vector<String> path;
  if (!PathOf(handle, path)) return kInvalidHandle;
  key = Find(path);
  // A known handle whose path no longer leads to a key gives kKeyDeleted, not kInvalidHandle.
  return key ? kSuccess : kKeyDeleted;
}

RegHandle NewHandle(std::vector<String> path) {
  const RegHandle handle = TheRegistry().nextHandle++;
  TheRegistry().handles[handle] = std::move(path);
  return handle;
}

long OpenOrCreate(RegHandle parent, const String& subKey, bool create, RegHandle& result) {
  std::vector<String> path;
  if (!PathOf(parent, path)) return kInvalidHandle;
  Key* key = Find(path);
  if (!key) return kKeyDeleted;
  // Walks one part at a time. When create is false, the first missing part stops with
  // kFileNotFound and no handle. An empty subKey opens a new handle to the parent itself.
  for (const String& part : SplitPath(subKey)) {
    // Keep the name as first spelled; look it up folded.
    const String folded = Folded(part);
    auto it = key->subKeys.find(folded);
    if (it == key->subKeys.end()) {
      if (!create) return kFileNotFound;
      auto child = std::make_unique<Key>();
      child->name = part;
      it = key->subKeys.emplace(folded, std::move(child)).first;
    }
    key = it->second.get();
    path.push_back(folded);
  }
  result = NewHandle(std::move(path));
  return kSuccess;
}

}  // namespace

long CreateKey(RegHandle parent, const String& subKey, uint32_t, RegHandle& result) {
  return OpenOrCreate(parent, subKey, true, result);
}

long OpenKey(RegHandle parent, const String& subKey, uint32_t, RegHandle& result) {
  return OpenOrCreate(parent, subKey, false, result);
}

long QueryValue(RegHandle handle, const String& name, uint32_t* type, uint8_t* data, uint32_t* size) {
  Key* key = nullptr;
  if (const long status = Resolve(handle, key); status != kSuccess) return status;
  const auto it = key->values.find(Folded(name));
  if (it == key->values.end()) return kFileNotFound;
  const Value& value = it->second;
  if (type) *type = value.type;
  // With no size, only the type can be asked for; data without size is kInvalidParameter.
  if (!size) return data ? kInvalidParameter : kSuccess;
  const auto needed = static_cast<uint32_t>(value.data.size());
  // Too small a buffer gets the needed size and kMoreData, with nothing copied; null data just
  // reports the size.
  if (data && *size < needed) {
    *size = needed;
    return kMoreData;
  }
  if (data && needed) std::memcpy(data, value.data.data(), needed);
  *size = needed;
  return kSuccess;
}

long SetValue(RegHandle handle, const String& name, uint32_t type, const uint8_t* data, uint32_t size) {
  Key* key = nullptr;
  if (const long status = Resolve(handle, key); status != kSuccess) return status;
  // Creates the value if absent; a later set in other case keeps one value but takes the new
  // spelling.
  Value& value = key->values[Folded(name)];
  value.name = name;
  value.type = type;
  value.data.assign(data, data + size);
  return kSuccess;
}

long QueryInfoKey(RegHandle handle, uint32_t& subKeys, uint32_t& maxSubKeyLength) {
  Key* key = nullptr;
  if (const long status = Resolve(handle, key); status != kSuccess) return status;
  subKeys = static_cast<uint32_t>(key->subKeys.size());
  maxSubKeyLength = 0;
  for (const auto& entry : key->subKeys)
    maxSubKeyLength = std::max(maxSubKeyLength, static_cast<uint32_t>(entry.second->name.size()));
  return kSuccess;
}

long EnumKey(RegHandle handle, uint32_t index, String& name) {
  Key* key = nullptr;
  if (const long status = Resolve(handle, key); status != kSuccess) return status;
  if (index >= key->subKeys.size()) return kNoMoreItems;
  // Index order is the map's order of folded names, so it holds only while the key's subkeys do
  // not change.
  auto it = key->subKeys.begin();
  std::advance(it, index);
  name = it->second->name;
  return kSuccess;
}

long DeleteKey(RegHandle parent, const String& subKey) {
  std::vector<String> path;
  if (!PathOf(parent, path)) return kInvalidHandle;
  std::vector<String> parts = SplitPath(subKey);
  if (parts.empty()) return kInvalidParameter;
  for (auto& part : parts) part = Folded(part);
  // Every part but the last leads to the key that holds the one to delete: "A\B" under the root
  // looks up A and removes its subkey B.
  path.insert(path.end(), parts.begin(), parts.end() - 1);
  Key* holder = Find(path);
  if (!holder) return kFileNotFound;
  const auto it = holder->subKeys.find(parts.back());
  if (it == holder->subKeys.end()) return kFileNotFound;
  if (!it->second->subKeys.empty()) return kAccessDenied;  // as Windows: only a key without subkeys
  // Handles open on the deleted key stay in the table and then resolve to kKeyDeleted.
  holder->subKeys.erase(it);
  return kSuccess;
}

long CloseKey(RegHandle handle) {
  // The root is never in the table, so closing it always succeeds.
  if (handle == kHKeyCurrentUser) return kSuccess;
  return TheRegistry().handles.erase(handle) ? kSuccess : kInvalidHandle;
}

}  // namespace registry_api
