// A lock named across the processes of this session, held for the life of the object. On
// Windows it is a mutex in a private namespace whose boundary requires the Administrators group
// at High integrity, so that no program without elevation can take the name first; only where
// the system has no private namespaces at all, a mutex in the session's Local\ namespace.
// Elsewhere an advisory lock on a file in the temporary folder.
#pragma once

#include <cstdint>

#include "platform/os/owned_file.h"
#include "platform/rtl/system.h"

// Where the lock lives, from what the system said: its private namespace; the session's own,
// only where the system makes no boundary descriptors (no private namespaces there); or nowhere,
// when a namespace that the system has could not be made or opened.
enum class TLockPlace { lpPrivateNamespace, lpSessionNamespace, lpNone };
inline TLockPlace LockPlace(bool boundaryMade, bool namespaceReached) {
  if (!boundaryMade) return TLockPlace::lpSessionNamespace;
  return namespaceReached ? TLockPlace::lpPrivateNamespace : TLockPlace::lpNone;
}

class TNamedMutex {
 public:
  explicit TNamedMutex(const String& name);
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // True when another process held the name first.
  bool AlreadyExists() const { return fAlreadyExists; }
  // True when the lock lies where a program without elevation could have taken it first
  // (Windows' Local\ namespace, where the system has no private namespaces).
  bool UserCouldHoldIt() const { return fUserCouldHoldIt; }
  // Why no lock could be taken where private namespaces exist (empty when it was): the run then
  // ends as it does when another holds the lock.
  const String& Failure() const { return fFailure; }
  // Which lock this is, for the log.
  const String& Where() const { return fWhere; }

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
  String fFailure;
  String fWhere;
};
