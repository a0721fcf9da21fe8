#include "platform/os/file_stream.h"

#include <windows.h>

#include "platform/os/error_text.h"
#include "platform/os/file_system.h"
#include "platform/os/win32/file_shape.h"
#include "platform/os/win32/owned_handle.h"
#include "platform/os/win32/security_attributes.h"
#include "platform/os/win32/wide.h"
#include "platform/rtl/exceptions.h"

namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

[[noreturn]] void FailWrite(DWORD error) {
  throw EWriteError(rtl_consts::SWriteError + u": " + SysErrorMessage(static_cast<int>(error)));
}

}  // namespace

TFileStream::TFileStream(const String& fileName, intptr_t handle, TAdoptHandle) : fFileName(fileName), fHandle(handle) {}

TFileStream::TFileStream(const String& fileName, TFileMode mode)
    : fFileName(fileName), fHandle(reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE)) {
  const bool create = mode != TFileMode::fmOpenRead;
  DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
  if (mode == TFileMode::fmCreate || mode == TFileMode::fmCreateNew) {
    access = GENERIC_READ | GENERIC_WRITE;
    disposition = mode == TFileMode::fmCreate ? CREATE_ALWAYS : CREATE_NEW;
  } else if (mode == TFileMode::fmAppend || mode == TFileMode::fmAppendNoLink) {
    access = FILE_APPEND_DATA | SYNCHRONIZE;  // every write lands at the end, whoever else appends
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    disposition = OPEN_ALWAYS;
  } else if (mode == TFileMode::fmCreatePrivate) {
    access = GENERIC_READ | GENERIC_WRITE;
    share = 0;
    disposition = CREATE_NEW;
  }
  // A private file's own protected access list: full access for its owner, nothing inherited.
  const bool privateFile = mode == TFileMode::fmCreatePrivate;
  TSecurityAttributes privateSecurity(L"D:P(A;;FA;;;OW)");
  if (privateFile && !privateSecurity.Get()) {
    throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {fileName, SysErrorMessage(static_cast<int>(GetLastError()))}));
  }
  const bool noLink = mode == TFileMode::fmAppendNoLink;
  const HANDLE handle = CreateFileW(Wide(fileName), access, share, privateFile ? privateSecurity.Get() : nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | (noLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const String reason = SysErrorMessage(static_cast<int>(GetLastError()));
    if (create) throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {fileName, reason}));
    throw EFOpenError(Format(rtl_consts::SFOpenErrorEx, {fileName, reason}));
  }
  TOwnedHandle owned(handle);  // no destructor runs for a constructor that throws
  if (noLink) {
    const std::optional<TFileShape> shape = FileShapeOf(handle);
    const std::optional<String> refusal = shape ? NotAPlainFile(*shape) : SysErrorMessage(static_cast<int>(GetLastError()));
    if (refusal) throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {fileName, *refusal}));
  }
  fHandle = reinterpret_cast<intptr_t>(owned.Release());
}

TFileStream::~TFileStream() {
  if (AsHandle(fHandle) != INVALID_HANDLE_VALUE) CloseHandle(AsHandle(fHandle));
}

void TFileStream::Close() {
  const HANDLE handle = AsHandle(fHandle);
  fHandle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
  if (handle != INVALID_HANDLE_VALUE && !CloseHandle(handle)) FailWrite(GetLastError());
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
    if (!WriteFile(AsHandle(fHandle), static_cast<const char*>(buffer) + done, step, &put, nullptr)) FailWrite(GetLastError());
    if (put == 0) break;
    done += put;
  }
  return done;
}

void TFileStream::Flush() {
  if (!FlushFileBuffers(AsHandle(fHandle))) FailWrite(GetLastError());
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
