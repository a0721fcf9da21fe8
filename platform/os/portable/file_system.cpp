/*
 * Path, existence and error-text helpers built on POSIX calls, plus a listing of the non-folder
 * names in a folder.
 */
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
#include "platform/rtl/exceptions.h"

bool FileExists(const String& fileName) {
  struct stat info {};
  // stat follows links, so a link to a file counts and a link to a folder does not.
  return ::stat(StringToUtf8(fileName).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// stat follows links already.
bool FileExistsFollowingLinks(const String& fileName) { return FileExists(fileName); }

bool RemoveFile(const String& fileName) { return ::unlink(StringToUtf8(fileName).c_str()) == 0; }

String SysErrorMessage(int errorCode) { return TrimErrorText(Utf8ToString(std::strerror(errorCode))); }

int GetLastOSError() { return errno; }

String ApplicationFileName() {
  char buffer[4096];
  // The buffer keeps one byte spare; an empty String comes back when the link cannot be read.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? Utf8ToString(std::string_view(buffer, static_cast<size_t>(n))) : String();
}

bool IsAbsolutePath(const String& path) { return !path.empty() && path[0] == u'/'; }

String IncludeTrailingPathDelimiter(const String& path) {
  // An empty path stays empty rather than becoming "/".
  if (path.empty() || path.back() == u'/') return path;
  return path + u'/';
}

std::vector<String> FileNamesIn(const String& folder) {
  struct TFolderCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  // An empty folder means the current one.
  const std::string path = StringToUtf8(folder.empty() ? String(u".") : folder);
  const std::unique_ptr<DIR, TFolderCloser> dir(::opendir(path.c_str()));
  if (!dir) throw EInOutError(Utf8ToString("Cannot read folder \"" + path + "\". ") + SysErrorMessage(errno));
  std::vector<String> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    // The check drops folders, "." and ".." among them, so only names that stat finds as
    // non-folders are kept, in the order readdir gives them.
    if (FileExists(Utf8ToString(path + "/" + name))) names.push_back(Utf8ToString(name));
  }
  return names;
}
