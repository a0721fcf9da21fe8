/*
 * Windows versions of the file helpers: existence checks, deletion, system error text, the running
 * module's path, path tests and folder listing. Each works from the name it is given through Win32
 * calls, and FileNamesIn reports a failed listing by throwing EInOutError.
 */
#include "platform/os/file_system.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/os/application_file.h"
#include "platform/os/error_text.h"
#include "platform/os/win32/link_target.h"
#include "platform/os/win32/local_memory.h"
#include "platform/os/win32/owned_handle.h"
#include "platform/os/win32/wide.h"
#include "platform/rtl/exceptions.h"

bool FileExists(const String& fileName) {
  const DWORD attributes = GetFileAttributesW(Wide(fileName));
  // A link is judged by its own attributes here, so a dangling file link still counts as a file.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FileExistsFollowingLinks(const String& fileName) {
  return ReachesAFile(GetFileAttributesW(Wide(fileName)), [&]() -> std::optional<DWORD> {
    // Opening without FILE_FLAG_OPEN_REPARSE_POINT reaches what the link leads to.
    const TOwnedHandle target(CreateFileW(Wide(fileName), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    // A target that cannot be opened or queried counts as no file.
    if (!target || !GetFileInformationByHandle(target.Get(), &info)) return std::nullopt;
    return info.dwFileAttributes;
  });
}

bool RemoveFile(const String& fileName) { return DeleteFileW(Wide(fileName)) != 0; }

String SysErrorMessage(int errorCode) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
      static_cast<DWORD>(errorCode), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The buffer FormatMessageW allocated is freed with LocalFree on return; when FormatMessageW
  // fails the text is empty.
  const TLocalMemory<wchar_t> owned(text);
  return TrimErrorText(length > 0 && text ? FromWide(text) : String());
}

int GetLastOSError() { return static_cast<int>(GetLastError()); }

String ApplicationFileName() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // The name fits only when n is below the buffer size; a truncated name returns the full size,
    // so the buffer doubles, 260, 520, 1040 and on, until it fits.
    if (n < buffer.size()) return String(reinterpret_cast<const char16_t*>(buffer.data()), n);
    buffer.resize(buffer.size() * 2);
  }
}

bool IsAbsolutePath(const String& path) {
  const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
  // A drive letter, colon and separator, as in "C:\x"; "C:x" is relative to that drive's current
  // folder and fails.
  const bool drive = path.size() >= 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
                     path[1] == u':' && separator(path[2]);
  if (drive) return true;
  // \\server\share\...: a server name and a share name, each not empty. "?" and "." are no
  // server names but the device and object-manager namespaces.
  if (path.size() < 5 || !separator(path[0]) || !separator(path[1])) return false;
  if ((path[2] == u'?' || path[2] == u'.') && separator(path[3])) return false;
  const size_t serverEnd = path.find_first_of(u"\\/", 2);
  if (serverEnd == String::npos || serverEnd == 2) return false;
  const size_t shareEnd = path.find_first_of(u"\\/", serverEnd + 1);
  // Example: "\\a\b" has serverEnd 3 and no further separator, so its length 5 exceeds 4 and it is
  // absolute; "\\\x" fails earlier, as serverEnd is 2.
  return (shareEnd == String::npos ? path.size() : shareEnd) > serverEnd + 1;
}

String IncludeTrailingPathDelimiter(const String& path) {
  if (path.empty() || path.back() == u'\\' || path.back() == u'/') return path;
  return path + u'\\';
}

std::vector<String> FileNamesIn(const String& folder) {
  struct TFindCloser {
    void operator()(HANDLE find) const { FindClose(find); }
  };
  WIN32_FIND_DATAW found{};
  // An empty folder name lists the current folder; the pattern is the folder, a separator and "*".
  const HANDLE first = FindFirstFileW(Wide(IncludeTrailingPathDelimiter(folder.empty() ? String(u".") : folder) + u"*"), &found);
  if (first == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {};  // an empty folder on some file systems
    throw EInOutError(u"Cannot read folder \"" + folder + u"\". " + SysErrorMessage(static_cast<int>(error)));
  }
  const std::unique_ptr<void, TFindCloser> find(first);
  std::vector<String> names;
  do {
    // Folders, among them "." and "..", are left out.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(FromWide(found.cFileName));
  } while (FindNextFileW(first, &found));
  // FindNextFileW ends with ERROR_NO_MORE_FILES after the last entry; any other error is a failed
  // listing.
  if (GetLastError() != ERROR_NO_MORE_FILES)
    throw EInOutError(u"Cannot read folder \"" + folder + u"\". " + SysErrorMessage(static_cast<int>(GetLastError())));
  return names;
}
