/*
 * Opens a file as a stream in a way chosen by its TFileMode, then reads and seeks through the
 * owned handle with the Win32 file calls. A failed open throws with the system's message, while
 * Read and Seek report failure through their return values.
 */
#include "platform/os/file_stream.h"

#include <windows.h>

#include "platform/os/error_text.h"
#include "platform/os/file_system.h"
#include "platform/os/win32/security_attributes.h"
#include "platform/os/win32/wide.h"
#include "platform/rtl/exceptions.h"

namespace {

HANDLE AsHandle(const TOwnedFile& file) { return reinterpret_cast<HANDLE>(file.Get()); }

}  // namespace

TFileStream::TFileStream(const String& fileName, TFileMode mode) : fFileName(fileName), fLayer(&SystemFileLayer()) {
  // Defaults, kept by any mode other than the two below: read and write, others may only read, and
  // an existing file is emptied.
  DWORD access = GENERIC_READ | GENERIC_WRITE, share = FILE_SHARE_READ, disposition = CREATE_ALWAYS;
  if (mode == TFileMode::fmOpenRead) {
    access = GENERIC_READ;
    disposition = OPEN_EXISTING;
  } else if (mode == TFileMode::fmCreatePrivate) {
    // No sharing at all, and CREATE_NEW fails when the name already exists rather than reuse that
    // file.
    share = 0;
    disposition = CREATE_NEW;
  }
  // A private file's own protected access list: full access for its owner, nothing inherited.
  const bool privateFile = mode == TFileMode::fmCreatePrivate;
  TSecurityAttributes privateSecurity(L"D:P(A;;FA;;;OW)");
  if (privateFile && !privateSecurity.Get()) {
    throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {fileName, SysErrorMessage(static_cast<int>(GetLastError()))}));
  }
  fFile = TOwnedFile(reinterpret_cast<intptr_t>(CreateFileW(Wide(fileName), access, share,
                                                            privateFile ? privateSecurity.Get() : nullptr, disposition,
                                                            FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!fFile) {
    // Read at once, before any later call can change the thread's last error.
    const String reason = SysErrorMessage(static_cast<int>(GetLastError()));
    if (mode != TFileMode::fmOpenRead) throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {fileName, reason}));
    throw EFOpenError(Format(rtl_consts::SFOpenErrorEx, {fileName, reason}));
  }
}

size_t TFileStream::Read(void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    // ReadFile takes a DWORD count, so a large read goes in steps of at most 0x40000000 bytes;
    // zero bytes read means end of file and stops the loop, and the bytes read so far are returned
    // even after a failure.
    const DWORD step = count - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count - done);
    DWORD got = 0;
    if (!ReadFile(AsHandle(fFile), static_cast<char*>(buffer) + done, step, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                       : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                          : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER result;
  // -1 on failure, otherwise the new position from the file's start.
  if (!SetFilePointerEx(AsHandle(fFile), distance, &result, method)) return -1;
  return result.QuadPart;
}
