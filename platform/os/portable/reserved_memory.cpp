#include "platform/os/reserved_memory.h"

#include <sys/mman.h>

#include <algorithm>

TReservedMemory::~TReservedMemory() {
  if (fBase) ::munmap(fBase, fReserved);
}

bool TReservedMemory::Reserve(size_t size) {
  if (fBase || size == 0) return false;
  void* base = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return false;
  fBase = static_cast<uint8_t*>(base);
  fReserved = size;
  return true;
}

bool TReservedMemory::Commit(size_t size) {
  if (size <= fCommitted) return true;
  if (!fBase || size > fReserved) return false;
  const size_t target = std::min(fReserved, (size + kCommitStep - 1) / kCommitStep * kCommitStep);
  if (::mprotect(fBase + fCommitted, target - fCommitted, PROT_READ | PROT_WRITE) != 0) return false;
  fCommitted = target;
  return true;
}
