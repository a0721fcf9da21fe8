#include "platform/os/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/error_text.h"
#include "platform/os/file_system.h"
#include "platform/os/portable/file_shape.h"
#include "platform/os/portable/portable_files.h"
#include "platform/rtl/exceptions.h"

namespace {

// A symbolic link is not followed (O_NOFOLLOW), and a file with a second name is refused.
int OpenNoLinkForAppending(const String& fileName) {
  const int file = ::open(StringToUtf8(fileName).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (file < 0) throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {fileName, SysErrorMessage(errno)}));
  const std::optional<TFileShape> shape = FileShapeOf(file);
  const std::optional<String> refusal = shape ? NotAPlainFile(*shape) : SysErrorMessage(errno);
  if (refusal) {
    ::close(file);
    throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {fileName, *refusal}));
  }
  return file;
}

}  // namespace

TFileStream::TFileStream(const String& fileName, intptr_t handle, TAdoptHandle) : fFileName(fileName), fHandle(handle) {}

TFileStream::TFileStream(const String& fileName, TFileMode mode) : fFileName(fileName), fHandle(-1) {
  const std::string path = StringToUtf8(fileName);
  if (mode == TFileMode::fmAppendNoLink) {
    fHandle = OpenNoLinkForAppending(fileName);
  } else if (mode != TFileMode::fmOpenRead) {
    const bool append = mode == TFileMode::fmAppend;
    const bool privateFile = mode == TFileMode::fmCreatePrivate;
    if (const int injected = portable_files::PlannedFailure(portable_files::TOperation::Create, fileName))
      throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {fileName, SysErrorMessage(injected)}));
    const int flags = append                           ? O_WRONLY | O_APPEND
                      : privateFile                    ? O_RDWR | O_EXCL
                      : mode == TFileMode::fmCreateNew ? O_RDWR | O_EXCL | O_NOFOLLOW
                                                       : O_RDWR | O_TRUNC;
    fHandle = ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, privateFile ? 0600 : 0644);
    if (fHandle < 0) throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {fileName, SysErrorMessage(errno)}));
    if (!append) portable_files::Created(fileName);  // what an appended file held before stays durable
  } else {
    fHandle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fHandle < 0) throw EFOpenError(Format(rtl_consts::SFOpenErrorEx, {fileName, SysErrorMessage(errno)}));
  }
}

TFileStream::~TFileStream() {
  if (fHandle >= 0) ::close(static_cast<int>(fHandle));
}

void TFileStream::Close() {
  const int file = static_cast<int>(fHandle);
  fHandle = -1;
  if (file < 0) return;
  // A close can report that what was written is lost (NFS, a full disk); tests make it so.
  const int injected = portable_files::InjectedFailure(portable_files::TOperation::Close, fFileName);
  if (::close(file) != 0 || injected)
    throw EWriteError(rtl_consts::SWriteError + u": " + SysErrorMessage(injected ? injected : errno));
}

size_t TFileStream::Read(void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(static_cast<int>(fHandle), static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t TFileStream::Write(const void* buffer, size_t count) {
  size_t done = 0;
  const off_t at = ::lseek(static_cast<int>(fHandle), 0, SEEK_CUR);
  if (portable_files::CrashPointReached(portable_files::TOperation::Write, fFileName)) {
    [[maybe_unused]] const ssize_t partial = ::write(static_cast<int>(fHandle), buffer, count / 2);
    portable_files::Crash();
  }
  if (const int injected = portable_files::InjectedFailure(portable_files::TOperation::Write, fFileName,
                                                           static_cast<uint64_t>(at) + count)) {
    // Part of the data reaches the file, as when a disk fills up.
    const int64_t room = std::max<int64_t>(0, static_cast<int64_t>(count) / 2);
    [[maybe_unused]] const ssize_t partial = ::write(static_cast<int>(fHandle), buffer, static_cast<size_t>(room));
    throw EWriteError(rtl_consts::SWriteError + u": " + SysErrorMessage(injected));
  }
  while (done < count) {
    const ssize_t n = ::write(static_cast<int>(fHandle), static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EWriteError(rtl_consts::SWriteError + u": " + SysErrorMessage(errno));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void TFileStream::Flush() {
  if (const int injected = portable_files::PlannedFailure(portable_files::TOperation::Flush, fFileName))
    throw EWriteError(rtl_consts::SWriteError + u": " + SysErrorMessage(injected));
  if (::fsync(static_cast<int>(fHandle)) != 0) throw EWriteError(rtl_consts::SWriteError + u": " + SysErrorMessage(errno));
  portable_files::Flushed(fFileName);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  return ::lseek(static_cast<int>(fHandle), offset, whence);
}
