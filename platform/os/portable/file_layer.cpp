// The portable file layer: descriptors, with every name taken relative to the held folder's.
// Linux renames and deletes by name, not by descriptor: before each, the name is checked to
// lead still to the file that the checked open found (its device and inode against the held
// descriptor's). That narrows the race with a program that swaps the name to the instant between
// the check and the call; it does not close it, as the Windows layer does by acting on the
// handle. A rename is durable once the folder is synced, which the held folder does after each.
#include "platform/os/file_layer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/error_text.h"
#include "platform/os/file_system.h"
#include "platform/os/held_folder.h"
#include "platform/os/plain_file.h"
#include "platform/os/portable/file_shape.h"
#include "platform/os/portable/final_path.h"
#include "platform/rtl/exceptions.h"

namespace {

int Descriptor(intptr_t file) { return static_cast<int>(file); }

[[noreturn]] void FailWrite(int error) { throw EWriteError(rtl_consts::SWriteError + u": " + SysErrorMessage(error)); }

int FlagsFor(TPlainFileUse use) {
  switch (use) {
    case TPlainFileUse::pfRead: return O_RDONLY;
    case TPlainFileUse::pfAppend: return O_WRONLY | O_APPEND | O_CREAT;
    case TPlainFileUse::pfCreateNew: return O_RDWR | O_CREAT | O_EXCL;
    case TPlainFileUse::pfChange: return O_PATH;  // only looked at, then renamed or deleted by name
  }
  return O_RDONLY;
}

// Whether name in the folder still is the file held open as file.
bool StillTheFile(int folder, const TOwnedFile& file, const String& name, String& error) {
  struct stat held {}, named {};
  if (::fstat(Descriptor(file.Get()), &held) != 0) {
    error = SysErrorMessage(errno);
    return false;
  }
  if (::fstatat(folder, StringToUtf8(name).c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    error = u"The file was replaced under its name after it was checked";
    return false;
  }
  return true;
}

class TSystemFileLayer : public TFileLayer {
 public:
  TOwnedFile OpenPlain(const THeldFolder& folder, const String& name, TPlainFileUse use, String& error) override {
    if (!folder.IsOpen()) {
      error = u"The folder could not be opened";
      return TOwnedFile();
    }
    TOwnedFile file(::openat(Descriptor(folder.Handle().Get()), StringToUtf8(name).c_str(),
                             FlagsFor(use) | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file) {
      // O_NOFOLLOW meets a symbolic link with ELOOP.
      error = errno == ELOOP ? *NotAPlainFile(TFileShape{}) : SysErrorMessage(errno);
      return TOwnedFile();
    }
    const std::optional<TFileShape> shape = FileShapeOf(Descriptor(file.Get()));
    const String systemError = shape ? String() : SysErrorMessage(errno);
    const bool inTheFolder = FinalPathOf(Descriptor(file.Get())) == folder.FinalPath() + u"/" + name;
    if (const std::optional<String> refusal = PlainFileRefusal(shape, systemError, inTheFolder)) {
      error = *refusal;
      return TOwnedFile();
    }
    return file;
  }

  size_t Write(intptr_t file, const String&, const void* buffer, size_t count) override {
    size_t done = 0;
    while (done < count) {
      const ssize_t n = ::write(Descriptor(file), static_cast<const char*>(buffer) + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailWrite(errno);
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  void Flush(intptr_t file, const String&) override {
    if (::fsync(Descriptor(file)) != 0) FailWrite(errno);
  }

  void Close(TOwnedFile& file, const String&) override {
    if (const int error = file.Close()) FailWrite(error);
  }

  bool Rename(const THeldFolder& folder, const TOwnedFile& file, const String& from, const String& to, bool replace,
              String& error) override {
    const int at = Descriptor(folder.Handle().Get());
    if (!StillTheFile(at, file, from, error)) return false;
    if (::renameat2(at, StringToUtf8(from).c_str(), at, StringToUtf8(to).c_str(), replace ? 0 : RENAME_NOREPLACE) != 0) {
      error = SysErrorMessage(errno);
      return false;
    }
    return true;
  }

  bool SyncFolder(const THeldFolder& folder, String& error) override {
    if (::fsync(Descriptor(folder.Handle().Get())) != 0) {
      error = u"The folder could not be flushed: " + SysErrorMessage(errno);
      return false;
    }
    return true;
  }

  bool Delete(const THeldFolder& folder, const TOwnedFile& file, const String& name, String& error) override {
    if (!StillTheFile(Descriptor(folder.Handle().Get()), file, name, error)) return false;
    if (::unlinkat(Descriptor(folder.Handle().Get()), StringToUtf8(name).c_str(), 0) != 0) {
      error = SysErrorMessage(errno);
      return false;
    }
    return true;
  }

  bool Exists(const THeldFolder& folder, const String& name) override {
    struct stat info {};
    return folder.IsOpen() &&
           ::fstatat(Descriptor(folder.Handle().Get()), StringToUtf8(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           !S_ISDIR(info.st_mode);
  }

  bool OnRemoteVolume(const THeldFolder& folder) override {
    // The file systems that carry another machine's files: NFS, SMB, CIFS, SMB2, AFS, Coda, 9P.
    static constexpr long kRemote[] = {0x6969, 0x517B, static_cast<long>(0xFF534D42), static_cast<long>(0xFE534D42),
                                       0x5346414F, 0x73757245, 0x01021997};
    struct statfs volume {};
    if (::fstatfs(Descriptor(folder.Handle().Get()), &volume) != 0) return true;  // what cannot be told is not trusted
    for (const long type : kRemote)
      if (static_cast<long>(volume.f_type) == type) return true;
    return false;
  }
};

}  // namespace

TFileLayer& SystemFileLayer() {
  static TSystemFileLayer layer;
  return layer;
}
