/*
 * Opens an install folder once and makes every change inside it by name, relative to that
 * descriptor. Each name is first opened without following links and checked to be a plain file
 * whose resolved path lies directly in the folder. Only after that are the test plan's injected
 * failures and crash points consulted and the system call made. Successful changes are reported to
 * portable_files so a simulated power cut knows what is durable. Opened files are handed to
 * TFileStream, which adopts the descriptor.
 */
#include "platform/os/install_folder.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/error_text.h"
#include "platform/os/file_system.h"
#include "platform/os/portable/file_shape.h"
#include "platform/os/portable/portable_files.h"
#include "platform/rtl/exceptions.h"

namespace {

int Folder(intptr_t handle) { return static_cast<int>(handle); }

// Strips trailing slashes but keeps a lone "/".
String WithoutTrailingSeparator(String path) {
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  return path;
}

// The path a descriptor was opened at, links resolved.
String PathOf(int descriptor) {
  // The resolved path is read from the /proc/self/fd link; empty when it cannot be read.
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? Utf8ToString(std::string_view(target, static_cast<size_t>(n))) : String();
}

// Owns a descriptor until the scope ends.
class TDescriptor {
 public:
  explicit TDescriptor(int descriptor) : fDescriptor(descriptor) {}
  ~TDescriptor() {
    if (fDescriptor >= 0) ::close(fDescriptor);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return fDescriptor; }
  // Gives up ownership so the destructor leaves the descriptor open; the caller must then close
  // it.
  int Release() {
    const int descriptor = fDescriptor;
    fDescriptor = -1;
    return descriptor;
  }

 private:
  int fDescriptor;
};

}  // namespace

TInstallFolder::TInstallFolder(const String& Path) : fPath(Path), fHandle(-1) {
  // A folder that is itself a link is followed, as a relocated folder must keep working.
  const int folder = ::open(StringToUtf8(Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    fLastError = SysErrorMessage(errno);
    return;
  }
  // This resolved path, without a trailing slash, is what OpenChecked compares each opened file's
  // path against.
  fFinalPath = WithoutTrailingSeparator(PathOf(folder));
  fHandle = folder;
}

TInstallFolder::~TInstallFolder() {
  if (fHandle >= 0) ::close(Folder(fHandle));
}

bool TInstallFolder::IsOpen() const { return fHandle >= 0; }

// Goes through FileExists, which follows links, unlike the checked opens below.
bool TInstallFolder::Exists(const String& Name) const { return FileExists(File(Name)); }

namespace {

// Opens name in the folder without following a link and checks it: -1, with error set, when it
// cannot be opened or is refused. flags add to O_NOFOLLOW; O_PATH only looks at the file.
int OpenChecked(intptr_t folder, const String& folderFinalPath, const String& name, int flags, String& error) {
  if (folder < 0) {
    error = u"The install folder could not be opened";
    return -1;
  }
  // 0644 only matters when flags include O_CREAT.
  TDescriptor file(::openat(Folder(folder), StringToUtf8(name).c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (file.Get() < 0) {
    // O_NOFOLLOW meets a symbolic link with ELOOP.
    error = errno == ELOOP ? *NotAPlainFile(TFileShape{}) : SysErrorMessage(errno);
    return -1;
  }
  const std::optional<TFileShape> shape = FileShapeOf(file.Get());
  if (!shape) {
    error = SysErrorMessage(errno);
    return -1;
  }
  if (const std::optional<String> refusal = NotAPlainFile(*shape)) {
    error = *refusal;
    return -1;
  }
  // Catches names that leave the folder: with fFinalPath "/opt/app" and name "../x", the file
  // resolves to "/opt/x", not "/opt/app/../x", and is refused.
  if (PathOf(file.Get()) != folderFinalPath + u"/" + name) {
    error = u"It does not lie in the install folder";
    return -1;
  }
  return file.Release();
}

// Crash points and injected failures of the tests come first.
bool RefusedByPlan(portable_files::TOperation operation, const String& fileName, String& error) {
  // PlannedFailure may end the process here when the crash point is reached; otherwise a nonzero
  // injected error refuses the operation.
  const int injected = portable_files::PlannedFailure(operation, fileName);
  if (injected) error = SysErrorMessage(injected);
  return injected != 0;
}

}  // namespace

bool TInstallFolder::Remove(const String& Name) {
  // The check runs before the plan, so a name the check refuses is never counted as an operation.
  const TDescriptor checked(OpenChecked(fHandle, fFinalPath, Name, O_PATH, fLastError));
  if (checked.Get() < 0 || RefusedByPlan(portable_files::TOperation::Delete, File(Name), fLastError)) return false;
  if (::unlinkat(Folder(fHandle), StringToUtf8(Name).c_str(), 0) != 0) {
    fLastError = SysErrorMessage(errno);
    return false;
  }
  portable_files::Deleted(File(Name));
  return true;
}

bool TInstallFolder::Move(const String& From, const String& To, bool Replace) {
  const TDescriptor checked(OpenChecked(fHandle, fFinalPath, From, O_PATH, fLastError));
  if (checked.Get() < 0 || RefusedByPlan(portable_files::TOperation::Rename, File(From), fLastError)) return false;
  if (::renameat2(Folder(fHandle), StringToUtf8(From).c_str(), Folder(fHandle), StringToUtf8(To).c_str(),
                  Replace ? 0 : RENAME_NOREPLACE) != 0) {
    fLastError = SysErrorMessage(errno);
    return false;
  }
  portable_files::Renamed(File(From), File(To));
  if (Replace) ::fsync(Folder(fHandle));  // a replacing rename is durable once the folder is
  return true;
}

std::unique_ptr<TFileStream> TInstallFolder::CreateNew(const String& Name) {
  String error;
  // Unlike Remove and Move, the plan is consulted before the open, so a crash point here falls
  // before the file exists.
  if (RefusedByPlan(portable_files::TOperation::Create, File(Name), error))
    throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {File(Name), error}));
  // O_EXCL makes an existing name fail rather than be reused.
  const int file = OpenChecked(fHandle, fFinalPath, Name, O_RDWR | O_CREAT | O_EXCL, error);
  if (file < 0) throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {File(Name), error}));
  // Recorded as durable at length 0, since nothing has been flushed yet.
  portable_files::Created(File(Name));
  return std::make_unique<TFileStream>(File(Name), file, TAdoptHandle{});
}

std::unique_ptr<TFileStream> TInstallFolder::OpenRead(const String& Name) {
  String error;
  // Reads are not counted by the test plan.
  const int file = OpenChecked(fHandle, fFinalPath, Name, O_RDONLY, error);
  if (file < 0) throw EFOpenError(Format(rtl_consts::SFOpenErrorEx, {File(Name), error}));
  return std::make_unique<TFileStream>(File(Name), file, TAdoptHandle{});
}
