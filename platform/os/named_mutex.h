// A lock named across the processes of this session, held for the life of the object:
// CreateMutexW on Windows, an advisory lock on a file in the temporary folder elsewhere.
#pragma once

#include <cstdint>

#include "platform/rtl/system.h"

class TNamedMutex {
 public:
  explicit TNamedMutex(const String& name);
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // True when another process held the name first.
  bool AlreadyExists() const { return fAlreadyExists; }

 private:
  intptr_t fHandle;
  bool fAlreadyExists = false;
};
