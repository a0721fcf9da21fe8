// Puts values of any type and raw bytes into the registry, and looks at keys, through the
// same registry functions the accessor uses (the real registry on Windows).
#pragma once

#include <string>

#include "platform/os/registry_api.h"
#include "tests/support/bytes.h"

inline void PlantValue(const String& keyPath, const String& name, uint32_t type, const Bytes& data) {
  registry_api::RegHandle key = 0;
  if (registry_api::CreateKey(registry_api::kHKeyCurrentUser, keyPath, registry_api::kKeyAllAccess, key) !=
      registry_api::kSuccess)
    throw std::runtime_error("cannot create " + StringToUtf8(keyPath));
  registry_api::SetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size()));
  registry_api::CloseKey(key);
}

// UTF-16LE bytes of a text, with its NUL when asked.
inline Bytes Utf16(const String& text, bool withNul = true) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (withNul) out.insert(out.end(), {0, 0});
  return out;
}

// Runs look(key) on the key opened for reading; false when it cannot be opened.
template <typename Look>
bool WithRegistryKey(const String& keyPath, Look look) {
  registry_api::RegHandle key = 0;
  if (registry_api::OpenKey(registry_api::kHKeyCurrentUser, keyPath, registry_api::kKeyRead, key) !=
      registry_api::kSuccess)
    return false;
  look(key);
  registry_api::CloseKey(key);
  return true;
}

struct PlantedValue {
  bool exists = false;
  uint32_t type = 0;
  Bytes data;
};

inline PlantedValue ReadPlanted(const String& keyPath, const String& name) {
  PlantedValue value;
  WithRegistryKey(keyPath, [&](registry_api::RegHandle key) {
    uint32_t size = 0;
    if (registry_api::QueryValue(key, name, &value.type, nullptr, &size) != registry_api::kSuccess) return;
    value.exists = true;
    value.data.resize(size);
    registry_api::QueryValue(key, name, &value.type, value.data.data(), &size);
  });
  return value;
}

inline bool RegistryKeyExists(const String& keyPath) {
  return WithRegistryKey(keyPath, [](registry_api::RegHandle) {});
}

inline uint32_t SubKeyCount(const String& keyPath) {
  uint32_t count = 0, longest = 0;
  WithRegistryKey(keyPath, [&](registry_api::RegHandle key) { registry_api::QueryInfoKey(key, count, longest); });
  return count;
}
