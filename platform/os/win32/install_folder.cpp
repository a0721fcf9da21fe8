#include "platform/os/install_folder.h"

#include <windows.h>

#include <vector>

#include "platform/os/error_text.h"
#include "platform/os/file_system.h"
#include "platform/os/win32/file_shape.h"
#include "platform/os/win32/owned_handle.h"
#include "platform/os/win32/wide.h"
#include "platform/rtl/exceptions.h"

namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The handle's path with every link resolved ("\\?\C:\..."); empty when the system cannot say.
String FinalPath(HANDLE handle) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return String();
    if (length < buffer.size()) return String(reinterpret_cast<const char16_t*>(buffer.data()), length);
    buffer.resize(length + 1);
  }
  return String();
}

bool SamePath(const String& a, const String& b) {
  return CompareStringOrdinal(Wide(a), static_cast<int>(a.size()), Wide(b), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

String WithoutTrailingSeparator(String path) {
  while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  return path;
}

String SystemText(DWORD error) { return SysErrorMessage(static_cast<int>(error)); }

// "\\?\C:\x" as the object manager names it, "\??\C:\x"; the rename takes no other form.
String NtPath(const String& finalPath) {
  const String win32Prefix = u"\\\\?\\";
  return finalPath.compare(0, win32Prefix.size(), win32Prefix) == 0 ? u"\\??\\" + finalPath.substr(win32Prefix.size())
                                                                     : finalPath;
}

}  // namespace

TInstallFolder::TInstallFolder(const String& Path) : fPath(Path), fHandle(0) {
  // Held without FILE_SHARE_DELETE: the folder cannot be renamed or removed while the run lasts.
  // A folder that is itself a junction (a relocated Program Files) is followed.
  TOwnedHandle folder(CreateFileW(Wide(Path), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr));
  if (!folder) {
    fLastError = SystemText(GetLastError());
    return;
  }
  fFinalPath = WithoutTrailingSeparator(FinalPath(folder.Get()));
  if (fFinalPath.empty()) {
    fLastError = SystemText(GetLastError());
    return;
  }
  fHandle = reinterpret_cast<intptr_t>(folder.Release());
}

TInstallFolder::~TInstallFolder() {
  if (fHandle) CloseHandle(AsHandle(fHandle));
}

bool TInstallFolder::IsOpen() const { return fHandle != 0; }

bool TInstallFolder::Exists(const String& Name) const { return FileExists(File(Name)); }

namespace {

// Opens name in the folder without following a link and checks it; an empty handle, with
// error set, when it cannot be opened or is refused.
TOwnedHandle OpenChecked(const String& folderPath, const String& folderFinalPath, const String& name, DWORD access,
                         DWORD disposition, DWORD flags, String& error) {
  if (folderFinalPath.empty()) {
    error = u"The install folder could not be opened";
    return TOwnedHandle();
  }
  TOwnedHandle file(CreateFileW(Wide(folderPath + name), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, disposition, FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr));
  if (!file) {
    error = SystemText(GetLastError());
    return TOwnedHandle();
  }
  const std::optional<TFileShape> shape = FileShapeOf(file.Get());
  if (!shape) {
    error = SystemText(GetLastError());
    return TOwnedHandle();
  }
  if (const std::optional<String> refusal = NotAPlainFile(*shape)) {
    error = *refusal;
    return TOwnedHandle();
  }
  if (!SamePath(FinalPath(file.Get()), folderFinalPath + u"\\" + name)) {
    error = u"It does not lie in the install folder";
    return TOwnedHandle();
  }
  return file;
}

}  // namespace

bool TInstallFolder::Remove(const String& Name) {
  TOwnedHandle file = OpenChecked(fPath, fFinalPath, Name, DELETE, OPEN_EXISTING, 0, fLastError);
  if (!file) return false;
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof disposition)) {
    fLastError = SystemText(GetLastError());
    return false;
  }
  return true;
}

bool TInstallFolder::Move(const String& From, const String& To, bool Replace) {
  // Write-through, as MoveFileExW's MOVEFILE_WRITE_THROUGH: the rename is on the disk on return.
  TOwnedHandle file =
      OpenChecked(fPath, fFinalPath, From, DELETE | SYNCHRONIZE, OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH, fLastError);
  if (!file) return false;
  // The new name is the held folder's own final path, in the form the system takes here
  // ("\??\C:\..."), so it cannot land anywhere else; the folder cannot be moved meanwhile.
  const String target = NtPath(fFinalPath) + u"\\" + To;
  const size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);  // zeroed: ends in NUL
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = Replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(target.begin(), target.end(), reinterpret_cast<char16_t*>(rename->FileName));
  if (!SetFileInformationByHandle(file.Get(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
    fLastError = SystemText(GetLastError());
    return false;
  }
  return true;
}

std::unique_ptr<TFileStream> TInstallFolder::CreateNew(const String& Name) {
  String error;
  // CREATE_NEW makes a file of its own, never one that a link or a second name points at.
  TOwnedHandle file = OpenChecked(fPath, fFinalPath, Name, GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW, 0, error);
  if (!file) throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {File(Name), error}));
  auto stream = std::make_unique<TFileStream>(File(Name), reinterpret_cast<intptr_t>(file.Get()), TAdoptHandle{});
  static_cast<void>(file.Release());
  return stream;
}

std::unique_ptr<TFileStream> TInstallFolder::OpenRead(const String& Name) {
  String error;
  TOwnedHandle file = OpenChecked(fPath, fFinalPath, Name, GENERIC_READ, OPEN_EXISTING, 0, error);
  if (!file) throw EFOpenError(Format(rtl_consts::SFOpenErrorEx, {File(Name), error}));
  auto stream = std::make_unique<TFileStream>(File(Name), reinterpret_cast<intptr_t>(file.Get()), TAdoptHandle{});
  static_cast<void>(file.Release());
  return stream;
}
