#include "platform/os/named_mutex.h"

#include <windows.h>

#include "platform/os/win32/security_attributes.h"
#include "platform/os/win32/wide.h"

namespace {

// A boundary descriptor freed on every path.
class TBoundary {
 public:
  explicit TBoundary(const wchar_t* name) : fHandle(CreateBoundaryDescriptorW(name, 0)) {}
  ~TBoundary() {
    if (fHandle) DeleteBoundaryDescriptor(fHandle);
  }
  TBoundary(const TBoundary&) = delete;
  TBoundary& operator=(const TBoundary&) = delete;
  HANDLE* Get() { return &fHandle; }
  explicit operator bool() const { return fHandle != nullptr; }

 private:
  HANDLE fHandle;
};

// Only members of the Administrators group, with that membership enabled (elevated), reach a
// namespace of this boundary; the namespace itself is open to them alone.
HANDLE AdministratorsNamespace(const String& name) {
  TBoundary boundary(Wide(name));
  if (!boundary) return nullptr;
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof sid;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sidSize)) return nullptr;
  if (!AddSIDToBoundaryDescriptor(boundary.Get(), sid)) return nullptr;
  TSecurityAttributes adminsOnly(L"D:P(A;;GA;;;BA)");
  if (!adminsOnly.Get()) return nullptr;
  HANDLE space = CreatePrivateNamespaceW(adminsOnly.Get(), *boundary.Get(), Wide(name));
  if (!space && GetLastError() == ERROR_ALREADY_EXISTS) space = OpenPrivateNamespaceW(*boundary.Get(), Wide(name));
  return space;
}

}  // namespace

TNamedMutex::TNamedMutex(const String& name) {
  const HANDLE space = AdministratorsNamespace(name);
  fNamespace.Handle = reinterpret_cast<intptr_t>(space);
  fUserCouldHoldIt = space == nullptr;
  const String fullName = space ? name + u"\\" + name : u"Local\\" + name;
  const HANDLE handle = CreateMutexW(nullptr, FALSE, Wide(fullName));
  // A mutex made by another account answers with access denied: it exists all the same.
  fAlreadyExists = handle ? GetLastError() == ERROR_ALREADY_EXISTS : GetLastError() == ERROR_ACCESS_DENIED;
  fLock = TOwnedFile(reinterpret_cast<intptr_t>(handle));
}

TNamedMutex::TNamespace::~TNamespace() {
  if (Handle) ClosePrivateNamespace(reinterpret_cast<HANDLE>(Handle), 0);
}
