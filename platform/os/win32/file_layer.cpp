// The Windows file layer: handles opened without following a link, checked, and then renamed
// or deleted through that same handle.
#include "platform/os/file_layer.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/os/error_text.h"
#include "platform/os/file_system.h"
#include "platform/os/held_folder.h"
#include "platform/os/plain_file.h"
#include "platform/os/win32/file_shape.h"
#include "platform/os/win32/final_path.h"
#include "platform/os/win32/ntdll.h"
#include "platform/os/win32/wide.h"
#include "platform/rtl/exceptions.h"

namespace {

HANDLE AsHandle(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

String SystemText(DWORD error) { return SysErrorMessage(static_cast<int>(error)); }

[[noreturn]] void FailWrite(DWORD error) { throw EWriteError(rtl_consts::SWriteError + u": " + SystemText(error)); }

struct TOpenFor {
  ACCESS_MASK access;
  ULONG disposition, options;
};

TOpenFor OpenFor(TPlainFileUse use) {
  switch (use) {
    case TPlainFileUse::pfRead: return {GENERIC_READ, kFileOpen, 0};
    // Every write lands at the end, whoever else appends.
    case TPlainFileUse::pfAppend: return {FILE_APPEND_DATA, kFileOpenIf, 0};
    // Made here, never a file that a link or a second name points at.
    case TPlainFileUse::pfCreateNew: return {GENERIC_READ | GENERIC_WRITE | DELETE, kFileCreate, 0};
    // Write-through, as MoveFileExW's MOVEFILE_WRITE_THROUGH: a rename is on the disk on return.
    case TPlainFileUse::pfChange: return {DELETE, kFileOpen, kFileWriteThrough};
  }
  return {GENERIC_READ, kFileOpen, 0};
}

// Opens name relative to the held folder's handle, so that it is resolved once, in that folder,
// whatever becomes of the folder's path meanwhile; no link is followed. A folder opens too, so
// that the rule refuses it in its own words. None, with the system's error code, otherwise.
TOwnedFile OpenRelative(const THeldFolder& folder, const String& name, ACCESS_MASK access, ULONG disposition,
                        ULONG options, DWORD& error) {
  if (!NtDll().CreateFile) {
    error = ERROR_PROC_NOT_FOUND;
    return TOwnedFile();
  }
  UNICODE_STRING objectName;
  objectName.Buffer = const_cast<PWSTR>(Wide(name));
  objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, AsHandle(folder.Handle().Get()), nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE file = nullptr;
  const NTSTATUS result = NtDll().CreateFile(
      &file, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition,
      FILE_OPEN_REPARSE_POINT | kFileSynchronousIoNonAlert | options, nullptr, 0);
  if (result < 0) {
    error = DosErrorOf(result);
    return TOwnedFile();
  }
  return TOwnedFile(reinterpret_cast<intptr_t>(file));
}

class TSystemFileLayer : public TFileLayer {
 public:
  TOwnedFile OpenPlain(const THeldFolder& folder, const String& name, TPlainFileUse use, String& error) override {
    if (!folder.IsOpen()) {
      error = u"The folder could not be opened";
      return TOwnedFile();
    }
    const TOpenFor how = OpenFor(use);
    DWORD failure = 0;
    TOwnedFile file = OpenRelative(folder, name, how.access, how.disposition, how.options, failure);
    if (!file) {
      error = SystemText(failure);
      return TOwnedFile();
    }
    const std::optional<TFileShape> shape = FileShapeOf(AsHandle(file.Get()));
    const String systemError = shape ? String() : SystemText(GetLastError());
    const bool inTheFolder = SamePath(FinalPathOf(AsHandle(file.Get())), folder.FinalPath() + u"\\" + name);
    if (const std::optional<String> refusal = PlainFileRefusal(shape, systemError, inTheFolder)) {
      error = *refusal;
      return TOwnedFile();
    }
    return file;
  }

  size_t Write(intptr_t file, const String&, const void* buffer, size_t count) override {
    size_t done = 0;
    while (done < count) {
      const DWORD step = count - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count - done);
      DWORD put = 0;
      if (!WriteFile(AsHandle(file), static_cast<const char*>(buffer) + done, step, &put, nullptr)) FailWrite(GetLastError());
      if (put == 0) break;
      done += put;
    }
    return done;
  }

  void Flush(intptr_t file, const String&) override {
    if (!FlushFileBuffers(AsHandle(file))) FailWrite(GetLastError());
  }

  void Close(TOwnedFile& file, const String&) override {
    if (const int error = file.Close()) FailWrite(static_cast<DWORD>(error));
  }

  bool Rename(const THeldFolder& folder, const TOwnedFile& file, const String&, const String& to, bool replace,
              String& error) override {
    // The new name too is taken relative to the held folder's handle, so it cannot land anywhere
    // else, whatever becomes of the folder's path.
    if (!NtDll().SetInformationFile) {
      error = SystemText(ERROR_PROC_NOT_FOUND);
      return false;
    }
    const size_t nameBytes = to.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(TFileRenameInformation) + nameBytes);  // zeroed: ends in NUL
    auto* rename = reinterpret_cast<TFileRenameInformation*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = AsHandle(folder.Handle().Get());
    rename->FileNameLength = static_cast<ULONG>(nameBytes);
    std::copy(to.begin(), to.end(), reinterpret_cast<char16_t*>(rename->FileName));
    IO_STATUS_BLOCK status{};
    const NTSTATUS result = NtDll().SetInformationFile(AsHandle(file.Get()), &status, rename,
                                                       static_cast<ULONG>(buffer.size()), FileRenameInformation);
    if (result < 0) {
      error = SystemText(DosErrorOf(result));
      return false;
    }
    return true;
  }

  // The rename's handle was opened write-through: the rename is on the disk already.
  bool SyncFolder(const THeldFolder&, String&) override { return true; }

  bool Exists(const THeldFolder& folder, const String& name) override {
    DWORD failure = 0;
    const TOwnedFile file = OpenRelative(folder, name, FILE_READ_ATTRIBUTES, kFileOpen, 0, failure);
    BY_HANDLE_FILE_INFORMATION info{};
    return file && GetFileInformationByHandle(AsHandle(file.Get()), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  bool Delete(const THeldFolder&, const TOwnedFile& file, const String&, String& error) override {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(AsHandle(file.Get()), FileDispositionInfo, &disposition, sizeof disposition)) {
      error = SystemText(GetLastError());
      return false;
    }
    return true;
  }

  bool OnRemoteVolume(const THeldFolder& folder) override {
    const auto query = NtDll().QueryVolumeInformationFile;
    IO_STATUS_BLOCK status{};
    TFileFsDeviceInformation device{};
    // What cannot be told is not trusted.
    if (!query || query(AsHandle(folder.Handle().Get()), &status, &device, sizeof device, kFileFsDeviceInformation) < 0)
      return true;
    return (device.Characteristics & kFileRemoteDevice) != 0;
  }
};

}  // namespace

TFileLayer& SystemFileLayer() {
  static TSystemFileLayer layer;
  return layer;
}
