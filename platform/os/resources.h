// Resources carried inside the program: on Windows its resource section, elsewhere a table
// compiled in from the same files.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/system.h"

struct TResource {
  String Name;
  std::vector<uint8_t> Data;
};

std::vector<TResource> EnumerateResources(const String& type);

// For programs built without a resource section: registered at start-up by generated code.
void RegisterEmbeddedResource(const String& type, const String& name, const uint8_t* data, size_t size);
