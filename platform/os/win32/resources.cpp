/*
 * Lists the data resources of one type in the executable's own module. EnumerateResources hands
 * its result vector to the CollectResource callback, which copies each resource's name and bytes
 * into it.
 */
#include "platform/os/resources.h"

#include <windows.h>

#include "platform/os/win32/wide.h"

namespace {

BOOL CALLBACK CollectResource(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  auto* found = reinterpret_cast<std::vector<TResource>*>(param);
  const HRSRC info = FindResourceW(module, name, type);
  const HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
  const void* data = handle ? LockResource(handle) : nullptr;
  // A resource that cannot be loaded is skipped; TRUE keeps the enumeration going.
  if (!data) return TRUE;
  const auto* bytes = static_cast<const uint8_t*>(data);
  TResource resource;
  // A resource with a numeric identifier is named by that number as text.
  resource.Name = IS_INTRESOURCE(name) ? IntToStr(reinterpret_cast<uintptr_t>(name)) : FromWide(name);
  resource.Data.assign(bytes, bytes + SizeofResource(module, info));
  found->push_back(std::move(resource));
  return TRUE;
}

}  // namespace

// Takes no action here; EnumerateResources reads the module's resource table instead.
void RegisterEmbeddedResource(const String&, const String&, const uint8_t*, size_t) {}

std::vector<TResource> EnumerateResources(const String& type) {
  std::vector<TResource> found;
  EnumResourceNamesW(GetModuleHandleW(nullptr), Wide(type), CollectResource, reinterpret_cast<LONG_PTR>(&found));
  return found;
}
