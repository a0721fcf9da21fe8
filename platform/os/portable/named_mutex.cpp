#include "platform/os/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

TNamedMutex::TNamedMutex(const String& name) : fHandle(-1) {
  const char* temp = std::getenv("TMPDIR");
  const std::string path = std::string(temp && *temp ? temp : "/tmp") + "/" + StringToUtf8(name) + ".lock";
  const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0) return;
  if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
    fAlreadyExists = errno == EWOULDBLOCK;
    ::close(file);
    return;
  }
  fHandle = file;
}

TNamedMutex::~TNamedMutex() {
  if (fHandle >= 0) ::close(static_cast<int>(fHandle));
}
