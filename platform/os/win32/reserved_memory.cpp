/*
 * Reserves, commits and releases address space, so a buffer can be laid out at once and filled
 * later without moving.
 */
#include "platform/os/address_space.h"

#include <windows.h>

uint8_t* ReserveAddressSpace(size_t size) {
  return static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
}

bool CommitAddressSpace(uint8_t* at, size_t size) { return VirtualAlloc(at, size, MEM_COMMIT, PAGE_READWRITE) != nullptr; }

// MEM_RELEASE frees the whole reservation and takes a size of 0, so the size argument is ignored.
void ReleaseAddressSpace(uint8_t* base, size_t) { VirtualFree(base, 0, MEM_RELEASE); }
