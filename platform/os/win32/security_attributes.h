// Internal to the Windows backends: security attributes made from a descriptor's text form
// (SDDL), freed with their owner on every path.
#pragma once

#include <windows.h>
#include <sddl.h>

class TSecurityAttributes {
 public:
  explicit TSecurityAttributes(const wchar_t* sddl) {
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &fDescriptor, nullptr))
      fAttributes = {sizeof fAttributes, fDescriptor, FALSE};
  }
  ~TSecurityAttributes() {
    if (fDescriptor) LocalFree(fDescriptor);
  }
  TSecurityAttributes(const TSecurityAttributes&) = delete;
  TSecurityAttributes& operator=(const TSecurityAttributes&) = delete;
  // Null when the text could not be turned into a descriptor (GetLastError says why).
  SECURITY_ATTRIBUTES* Get() { return fDescriptor ? &fAttributes : nullptr; }

 private:
  PSECURITY_DESCRIPTOR fDescriptor = nullptr;
  SECURITY_ATTRIBUTES fAttributes{};
};
