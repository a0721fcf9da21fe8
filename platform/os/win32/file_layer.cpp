// The Windows file layer: handles opened without following a link, checked, and then renamed
// or deleted through that same handle.
#include "platform/os/file_layer.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <vector>

#include "platform/os/error_text.h"
#include "platform/os/file_system.h"
#include "platform/os/held_folder.h"
#include "platform/os/plain_file.h"
#include "platform/os/win32/file_shape.h"
#include "platform/os/win32/final_path.h"
#include "platform/os/win32/wide.h"
#include "platform/rtl/exceptions.h"

namespace {

HANDLE AsHandle(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

String SystemText(DWORD error) { return SysErrorMessage(static_cast<int>(error)); }

// From the driver headers, which a program does not include.
constexpr ULONG kFileRemoteDevice = 0x00000010;
constexpr int kFileFsDeviceInformation = 4;
struct TFileFsDeviceInformation {
  ULONG DeviceType;
  ULONG Characteristics;
};
using TNtQueryVolumeInformationFile = NTSTATUS NTAPI(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);

[[noreturn]] void FailWrite(DWORD error) { throw EWriteError(rtl_consts::SWriteError + u": " + SystemText(error)); }

// "\\?\C:\x" as the object manager names it, "\??\C:\x"; the rename takes no other form.
String NtPath(const String& finalPath) {
  const String win32Prefix = u"\\\\?\\";
  return finalPath.compare(0, win32Prefix.size(), win32Prefix) == 0 ? u"\\??\\" + finalPath.substr(win32Prefix.size())
                                                                     : finalPath;
}

struct TOpenFor {
  DWORD access, disposition, flags;
};

TOpenFor OpenFor(TPlainFileUse use) {
  switch (use) {
    case TPlainFileUse::pfRead: return {GENERIC_READ, OPEN_EXISTING, 0};
    // Every write lands at the end, whoever else appends.
    case TPlainFileUse::pfAppend: return {FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, 0};
    // CREATE_NEW makes a file of its own, never one that a link or a second name points at.
    case TPlainFileUse::pfCreateNew: return {GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW, 0};
    // Write-through, as MoveFileExW's MOVEFILE_WRITE_THROUGH: a rename is on the disk on return.
    case TPlainFileUse::pfChange: return {DELETE | SYNCHRONIZE, OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH};
  }
  return {GENERIC_READ, OPEN_EXISTING, 0};
}

class TSystemFileLayer : public TFileLayer {
 public:
  TOwnedFile OpenPlain(const THeldFolder& folder, const String& name, TPlainFileUse use, String& error) override {
    if (!folder.IsOpen()) {
      error = u"The folder could not be opened";
      return TOwnedFile();
    }
    const TOpenFor how = OpenFor(use);
    // A folder opens too (FILE_FLAG_BACKUP_SEMANTICS), so that the rule refuses it in its own words.
    TOwnedFile file(reinterpret_cast<intptr_t>(CreateFileW(
        Wide(folder.File(name)), how.access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        how.disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | how.flags,
        nullptr)));
    if (!file) {
      error = SystemText(GetLastError());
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
    // The new name is the held folder's own final path, in the form the system takes here
    // ("\??\C:\..."), so it cannot land anywhere else; the folder cannot be moved meanwhile.
    const String target = NtPath(folder.FinalPath()) + u"\\" + to;
    const size_t nameBytes = target.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);  // zeroed: ends in NUL
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::copy(target.begin(), target.end(), reinterpret_cast<char16_t*>(rename->FileName));
    if (!SetFileInformationByHandle(AsHandle(file.Get()), FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
      error = SystemText(GetLastError());
      return false;
    }
    return true;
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
    static const auto query = reinterpret_cast<TNtQueryVolumeInformationFile*>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryVolumeInformationFile")));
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
