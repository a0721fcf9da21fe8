/*
 * Reserves address space as an inaccessible, unbacked anonymous mapping, commits a range by
 * granting read and write to it, and releases the whole reservation by unmapping it.
 */
#include "platform/os/address_space.h"

#include <sys/mman.h>

uint8_t* ReserveAddressSpace(size_t size) {
  void* base = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return base == MAP_FAILED ? nullptr : static_cast<uint8_t*>(base);
}

bool CommitAddressSpace(uint8_t* at, size_t size) { return ::mprotect(at, size, PROT_READ | PROT_WRITE) == 0; }

void ReleaseAddressSpace(uint8_t* base, size_t size) { ::munmap(base, size); }
