// A lock named across the processes of this session, held for the life of the object. On
// Windows it is a mutex in a private namespace whose boundary requires the Administrators
// group, so that no program without elevation can take the name first; where the system
// cannot make that namespace, a mutex in the session's Local\ namespace. Elsewhere an advisory
// lock on a file in the temporary folder.
#pragma once

#include <cstdint>

#include "platform/os/owned_file.h"
#include "platform/rtl/system.h"

class TNamedMutex {
 public:
  explicit TNamedMutex(const String& name);
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // True when another process held the name first.
  bool AlreadyExists() const { return fAlreadyExists; }
  // True when the lock lies where a program without elevation could have taken it first
  // (Windows' Local\ namespace, made when a private namespace cannot be).
  bool UserCouldHoldIt() const { return fUserCouldHoldIt; }

 private:
  // The private namespace the lock lives in (Windows only), closed after the lock.
  struct TNamespace {
    intptr_t Handle = 0;
    TNamespace() = default;
    TNamespace(const TNamespace&) = delete;
    TNamespace& operator=(const TNamespace&) = delete;
    ~TNamespace();
  } fNamespace;
  TOwnedFile fLock;
  bool fAlreadyExists = false;
  bool fUserCouldHoldIt = false;
};
