/*
 * A negative descriptor is stored as kNone; Close releases it first, then reports close's errno,
 * or 0.
 */
#include "platform/os/owned_file.h"

#include <unistd.h>

#include <cerrno>

TOwnedFile::TOwnedFile(intptr_t native) : fNative(native < 0 ? kNone : native) {}

int TOwnedFile::Close() {
  const intptr_t native = Release();
  if (native == kNone) return 0;
  return ::close(static_cast<int>(native)) == 0 ? 0 : errno;
}
