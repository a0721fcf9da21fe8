#include "platform/os/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>

#include "platform/os/application_file.h"
#include "platform/os/error_text.h"
#include "platform/os/portable/portable_files.h"
#include "platform/rtl/exceptions.h"

bool FileExists(const String& fileName) {
  struct stat info {};
  return ::stat(StringToUtf8(fileName).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// stat follows links already.
bool FileExistsFollowingLinks(const String& fileName) { return FileExists(fileName); }

namespace {

using portable_files::TOperation;

// Crash points and injected failures come first; an injected failure leaves its code in errno.
bool Refused(TOperation operation, const String& fileName) {
  const int injected = portable_files::PlannedFailure(operation, fileName);
  if (injected) errno = injected;
  return injected != 0;
}

// A rename is durable once the folder that holds the name is.
void SyncFolderOf(const String& fileName) {
  const std::string path = StringToUtf8(ExtractFilePath(fileName));
  const int folder = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  ::fsync(folder);
  ::close(folder);
}

}  // namespace

bool RemoveFile(const String& fileName) {
  if (Refused(TOperation::Delete, fileName)) return false;
  if (::unlink(StringToUtf8(fileName).c_str()) != 0) return false;
  portable_files::Deleted(fileName);
  return true;
}

bool RenameFileReplacing(const String& from, const String& to) {
  if (Refused(TOperation::Rename, from)) return false;
  if (std::rename(StringToUtf8(from).c_str(), StringToUtf8(to).c_str()) != 0) return false;
  portable_files::Renamed(from, to);
  const int saved = errno;
  SyncFolderOf(to);
  errno = saved;
  return true;
}

bool MoveFileNoReplace(const String& existingName, const String& newName) {
  if (Refused(TOperation::Rename, existingName)) return false;
  if (::renameat2(AT_FDCWD, StringToUtf8(existingName).c_str(), AT_FDCWD, StringToUtf8(newName).c_str(),
                  RENAME_NOREPLACE) != 0)
    return false;
  portable_files::Renamed(existingName, newName);
  return true;
}

String SysErrorMessage(int errorCode) { return TrimErrorText(Utf8ToString(std::strerror(errorCode))); }

int GetLastOSError() { return errno; }

String SystemApplicationFileName() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? Utf8ToString(std::string_view(buffer, static_cast<size_t>(n))) : String();
}

bool IsAbsolutePath(const String& path) { return !path.empty() && path[0] == u'/'; }

String IncludeTrailingPathDelimiter(const String& path) {
  if (path.empty() || path.back() == u'/') return path;
  return path + u'/';
}

std::vector<String> FileNamesIn(const String& folder) {
  struct TFolderCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  const std::string path = StringToUtf8(folder.empty() ? String(u".") : folder);
  const std::unique_ptr<DIR, TFolderCloser> dir(::opendir(path.c_str()));
  if (!dir) throw EInOutError(Utf8ToString("Cannot read folder \"" + path + "\". ") + SysErrorMessage(errno));
  std::vector<String> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (FileExists(Utf8ToString(path + "/" + name))) names.push_back(Utf8ToString(name));
  }
  return names;
}
