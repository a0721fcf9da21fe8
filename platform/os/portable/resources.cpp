/*
 * Keeps embedded resources in one process-wide multimap keyed by type. Registration copies the
 * bytes in, and enumeration hands back copies of every entry of a type.
 */
#include "platform/os/resources.h"

#include <map>
#include <utility>

namespace {

// A function-local static is built on first use, so the table exists before any start-up
// registration, whatever the order of static initialisation.
std::multimap<String, TResource>& Table() {
  static std::multimap<String, TResource> table;
  return table;
}

}  // namespace

void RegisterEmbeddedResource(const String& type, const String& name, const uint8_t* data, size_t size) {
  Table().emplace(type, TResource{name, std::vector<uint8_t>(data, data + size)});
}

std::vector<TResource> EnumerateResources(const String& type) {
  std::vector<TResource> found;
  const auto [first, last] = Table().equal_range(type);
  // Equal keys keep their insertion order, so resources come back in registration order, and
  // duplicate names are all kept.
  for (auto it = first; it != last; ++it) found.push_back(it->second);
  return found;
}
