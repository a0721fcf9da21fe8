#include "platform/os/file_stream.h"

#include <windows.h>
#include <sddl.h>

#include "platform/os/file_system.h"
#include "platform/os/win32/wide.h"
#include "platform/rtl/exceptions.h"

namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The security attributes of a file only its owner may open, freed on every path.
class TPrivateSecurity {
 public:
  explicit TPrivateSecurity(bool wanted) {
    if (wanted && ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                                        &fDescriptor, nullptr)) {
      fAttributes = {sizeof fAttributes, fDescriptor, FALSE};
    }
  }
  ~TPrivateSecurity() {
    if (fDescriptor) LocalFree(fDescriptor);
  }
  TPrivateSecurity(const TPrivateSecurity&) = delete;
  TPrivateSecurity& operator=(const TPrivateSecurity&) = delete;
  SECURITY_ATTRIBUTES* Attributes() { return fDescriptor ? &fAttributes : nullptr; }

 private:
  PSECURITY_DESCRIPTOR fDescriptor = nullptr;
  SECURITY_ATTRIBUTES fAttributes{};
};

}  // namespace

TFileStream::TFileStream(const String& fileName, TFileMode mode)
    : fFileName(fileName), fHandle(reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE)) {
  const bool create = mode != TFileMode::fmOpenRead;
  DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
  if (mode == TFileMode::fmCreate) {
    access = GENERIC_READ | GENERIC_WRITE;
    disposition = CREATE_ALWAYS;
  } else if (mode == TFileMode::fmAppend) {
    access = FILE_APPEND_DATA | SYNCHRONIZE;  // every write lands at the end, whoever else appends
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    disposition = OPEN_ALWAYS;
  } else if (mode == TFileMode::fmCreatePrivate) {
    access = GENERIC_READ | GENERIC_WRITE;
    share = 0;
    disposition = CREATE_NEW;
  }
  // A private file's own protected access list: full access for its owner, nothing inherited.
  TPrivateSecurity privateSecurity(mode == TFileMode::fmCreatePrivate);
  if (mode == TFileMode::fmCreatePrivate && !privateSecurity.Attributes()) {
    throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {fileName, SysErrorMessage(static_cast<int>(GetLastError()))}));
  }
  const HANDLE handle = CreateFileW(Wide(fileName), access, share, privateSecurity.Attributes(), disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const String reason = SysErrorMessage(static_cast<int>(GetLastError()));
    if (create) throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {fileName, reason}));
    throw EFOpenError(Format(rtl_consts::SFOpenErrorEx, {fileName, reason}));
  }
  fHandle = reinterpret_cast<intptr_t>(handle);
}

TFileStream::~TFileStream() {
  if (AsHandle(fHandle) != INVALID_HANDLE_VALUE) CloseHandle(AsHandle(fHandle));
}

size_t TFileStream::Read(void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const DWORD step = count - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count - done);
    DWORD got = 0;
    if (!ReadFile(AsHandle(fHandle), static_cast<char*>(buffer) + done, step, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

size_t TFileStream::Write(const void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const DWORD step = count - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count - done);
    DWORD put = 0;
    if (!WriteFile(AsHandle(fHandle), static_cast<const char*>(buffer) + done, step, &put, nullptr)) {
      throw EWriteError(rtl_consts::SWriteError + u": " + SysErrorMessage(static_cast<int>(GetLastError())));
    }
    if (put == 0) break;
    done += put;
  }
  return done;
}

void TFileStream::Flush() {
  if (!FlushFileBuffers(AsHandle(fHandle)))
    throw EWriteError(rtl_consts::SWriteError + u": " + SysErrorMessage(static_cast<int>(GetLastError())));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                       : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                          : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER result;
  if (!SetFilePointerEx(AsHandle(fHandle), distance, &result, method)) return -1;
  return result.QuadPart;
}
