/*
 * Opens a file stream by full path, then reads or seeks on its descriptor. A failed open throws,
 * while reads and seeks report failure only through their return value.
 */
#include "platform/os/file_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/error_text.h"
#include "platform/os/file_system.h"
#include "platform/rtl/exceptions.h"

TFileStream::TFileStream(const String& fileName, TFileMode mode) : fFileName(fileName), fLayer(&SystemFileLayer()) {
  const std::string path = StringToUtf8(fileName);
  if (mode == TFileMode::fmOpenRead) {
    fFile = TOwnedFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fFile) throw EFOpenError(Format(rtl_consts::SFOpenErrorEx, {fileName, SysErrorMessage(errno)}));
    return;
  }
  const bool privateFile = mode == TFileMode::fmCreatePrivate;
  // A private file is made with O_EXCL and mode 0600, so an existing name fails; any other create
  // mode truncates an existing file to empty.
  fFile = TOwnedFile(::open(path.c_str(), (privateFile ? O_RDWR | O_EXCL : O_RDWR | O_TRUNC) | O_CREAT | O_CLOEXEC,
                            privateFile ? 0600 : 0644));
  if (!fFile) throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {fileName, SysErrorMessage(errno)}));
}

size_t TFileStream::Read(void* buffer, size_t count) {
  size_t done = 0;
  // Retries on EINTR and stops early at the end of the file or on an error, so a short count can
  // mean either.
  while (done < count) {
    const ssize_t n = ::read(static_cast<int>(fFile.Get()), static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  return ::lseek(static_cast<int>(fFile.Get()), offset, whence);
}
