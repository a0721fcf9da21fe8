// The system's part of reserved memory (reserved_memory.h), in each backend: address space
// reserved without access, made usable in place, and given back whole.
#pragma once

#include <cstddef>
#include <cstdint>

// None when the system has no such address space.
uint8_t* ReserveAddressSpace(size_t size);
bool CommitAddressSpace(uint8_t* at, size_t size);
void ReleaseAddressSpace(uint8_t* base, size_t size);
