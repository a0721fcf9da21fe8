#include "platform/os/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/error_text.h"
#include "platform/os/portable/portable_files.h"

bool FileExists(const String& fileName) {
  struct stat info {};
  return ::stat(StringToUtf8(fileName).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool RemoveFile(const String& fileName) {
  if (portable_files::InjectedFailure(portable_files::TOperation::Delete, fileName)) return false;
  return ::unlink(StringToUtf8(fileName).c_str()) == 0;
}

bool RenameFileReplacing(const String& from, const String& to) {
  return std::rename(StringToUtf8(from).c_str(), StringToUtf8(to).c_str()) == 0;
}

String SysErrorMessage(int errorCode) { return TrimErrorText(Utf8ToString(std::strerror(errorCode))); }

int GetLastOSError() { return errno; }

String SystemApplicationFileName() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? Utf8ToString(std::string_view(buffer, static_cast<size_t>(n))) : String();
}
