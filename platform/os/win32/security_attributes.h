// Internal to the Windows backends: security attributes made from a descriptor's text form
// (SDDL), freed with their owner on every path.
#pragma once

#include <windows.h>
#include <sddl.h>

#include "platform/os/win32/local_memory.h"

class TSecurityAttributes {
 public:
  explicit TSecurityAttributes(const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
      fDescriptor.reset(descriptor);
      fAttributes = {sizeof fAttributes, descriptor, FALSE};
    }
  }
  TSecurityAttributes(const TSecurityAttributes&) = delete;
  TSecurityAttributes& operator=(const TSecurityAttributes&) = delete;
  // Null when the text could not be turned into a descriptor (GetLastError says why).
  SECURITY_ATTRIBUTES* Get() { return fDescriptor ? &fAttributes : nullptr; }

 private:
  TLocalMemory<void> fDescriptor;
  SECURITY_ATTRIBUTES fAttributes{};
};
