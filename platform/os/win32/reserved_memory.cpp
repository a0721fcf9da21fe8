#include "platform/os/reserved_memory.h"

#include <windows.h>

#include <algorithm>

TReservedMemory::~TReservedMemory() {
  if (fBase) VirtualFree(fBase, 0, MEM_RELEASE);
}

bool TReservedMemory::Reserve(size_t size) {
  if (fBase || size == 0) return false;
  void* base = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
  if (!base) return false;
  fBase = static_cast<uint8_t*>(base);
  fReserved = size;
  return true;
}

bool TReservedMemory::Commit(size_t size) {
  if (size <= fCommitted) return true;
  if (!fBase || size > fReserved) return false;
  const size_t target = std::min(fReserved, (size + kCommitStep - 1) / kCommitStep * kCommitStep);
  if (!VirtualAlloc(fBase + fCommitted, target - fCommitted, MEM_COMMIT, PAGE_READWRITE)) return false;
  fCommitted = target;
  return true;
}
