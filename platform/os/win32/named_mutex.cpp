#include "platform/os/named_mutex.h"

#include <windows.h>

#include "platform/os/error_text.h"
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

using TAddIntegrityLabel = BOOL WINAPI(HANDLE*, PSID);

// The High mandatory level: elevated processes run at it, and filtered tokens below it.
bool AddHighIntegrityLabel(HANDLE* boundary) {
  // Resolved at run time: Vista lacks it.
  static const auto addLabel = reinterpret_cast<TAddIntegrityLabel*>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "AddIntegrityLabelToBoundaryDescriptor")));
  if (!addLabel) return true;
  SID_IDENTIFIER_AUTHORITY mandatory = SECURITY_MANDATORY_LABEL_AUTHORITY;
  PSID high = nullptr;
  if (!AllocateAndInitializeSid(&mandatory, 1, SECURITY_MANDATORY_HIGH_RID, 0, 0, 0, 0, 0, 0, 0, &high)) return false;
  const BOOL added = addLabel(boundary, high);
  FreeSid(high);
  return added != FALSE;
}

String Failed(const char* what) {
  return Utf8ToString(what) + u": " + SysErrorMessage(static_cast<int>(GetLastError()));
}

// Only members of the Administrators group, with that membership enabled (elevated) at High
// integrity, reach a namespace of this boundary; the namespace itself is open to them alone.
// Null with failure set when it could not be made or opened.
HANDLE AdministratorsNamespace(TBoundary& boundary, const String& name, String& failure) {
  const auto fail = [&failure](const char* what) -> HANDLE {
    failure = Failed(what);
    return nullptr;
  };
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof sid;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sidSize)) return fail("CreateWellKnownSid");
  if (!AddSIDToBoundaryDescriptor(boundary.Get(), sid)) return fail("AddSIDToBoundaryDescriptor");
  if (!AddHighIntegrityLabel(boundary.Get())) return fail("AddIntegrityLabelToBoundaryDescriptor");
  TSecurityAttributes adminsOnly(L"D:P(A;;GA;;;BA)");
  if (!adminsOnly.Get()) return fail("ConvertStringSecurityDescriptorToSecurityDescriptorW");
  HANDLE space = CreatePrivateNamespaceW(adminsOnly.Get(), *boundary.Get(), Wide(name));
  if (space) return space;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return fail("CreatePrivateNamespaceW");
  space = OpenPrivateNamespaceW(*boundary.Get(), Wide(name));
  return space ? space : fail("OpenPrivateNamespaceW");
}

}  // namespace

TNamedMutex::TNamedMutex(const String& name) {
  // Where the system makes no boundary descriptor (Wine), CreatePrivateNamespaceW must not be
  // called at all: there it ends the process.
  TBoundary boundary(Wide(name));
  const HANDLE space = boundary ? AdministratorsNamespace(boundary, name, fFailure) : nullptr;
  fNamespace.Handle = reinterpret_cast<intptr_t>(space);
  switch (LockPlace(static_cast<bool>(boundary), space != nullptr)) {
    case TLockPlace::lpNone: return;
    case TLockPlace::lpSessionNamespace:
      fUserCouldHoldIt = true;
      fWhere = u"a mutex in the session's Local\\ namespace, as this system has no private namespaces";
      break;
    case TLockPlace::lpPrivateNamespace:
      fWhere = u"a mutex in the Administrators' private namespace";
      break;
  }
  const String fullName = space ? name + u"\\" + name : u"Local\\" + name;
  const HANDLE handle = CreateMutexW(nullptr, FALSE, Wide(fullName));
  // A mutex made by another account answers with access denied: it exists all the same.
  fAlreadyExists = handle ? GetLastError() == ERROR_ALREADY_EXISTS : GetLastError() == ERROR_ACCESS_DENIED;
  if (!handle && !fAlreadyExists) fFailure = Failed("CreateMutexW");
  fLock = TOwnedFile(reinterpret_cast<intptr_t>(handle));
}

TNamedMutex::TNamespace::~TNamespace() {
  if (Handle) ClosePrivateNamespace(reinterpret_cast<HANDLE>(Handle), 0);
}
