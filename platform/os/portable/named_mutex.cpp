/*
 * Takes a process-wide named lock as an exclusive, non-blocking flock on a ".lock" file in TMPDIR
 * or /tmp; the lock lasts as long as fLock holds the descriptor.
 */
#include "platform/os/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/error_text.h"

TNamedMutex::TNamedMutex(const String& name) {
  const char* temp = std::getenv("TMPDIR");
  const std::string path = std::string(temp && *temp ? temp : "/tmp") + "/" + StringToUtf8(name) + ".lock";
  TOwnedFile file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!file) {
    fFailure = Utf8ToString(path + ": ") + SysErrorMessage(errno);
    return;
  }
  if (::flock(static_cast<int>(file.Get()), LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK means another open file already holds the lock.
    fAlreadyExists = errno == EWOULDBLOCK;
    return;
  }
  fLock = std::move(file);
  fWhere = Utf8ToString("an advisory lock on " + path);
}

TNamedMutex::TNamespace::~TNamespace() = default;
