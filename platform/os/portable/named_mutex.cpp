#include "platform/os/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

TNamedMutex::TNamedMutex(const String& name) {
  const char* temp = std::getenv("TMPDIR");
  const std::string path = std::string(temp && *temp ? temp : "/tmp") + "/" + StringToUtf8(name) + ".lock";
  TOwnedFile file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!file) return;
  if (::flock(static_cast<int>(file.Get()), LOCK_EX | LOCK_NB) != 0) {
    fAlreadyExists = errno == EWOULDBLOCK;
    return;
  }
  fLock = std::move(file);
}

TNamedMutex::TNamespace::~TNamespace() = default;
