// Address space reserved once and committed in steps as it is filled, so that a buffer grows
// without ever moving what it holds: a large download is never copied to make room, and memory
// follows what arrived. Windows reserves and commits with VirtualAlloc; elsewhere an anonymous
// mapping is reserved without access and opened step by step.
#pragma once

#include <cstddef>
#include <cstdint>

class TReservedMemory {
 public:
  static constexpr size_t kCommitStep = size_t{1} << 20;

  TReservedMemory() = default;
  ~TReservedMemory();
  TReservedMemory(const TReservedMemory&) = delete;
  TReservedMemory& operator=(const TReservedMemory&) = delete;

  // Reserves size bytes of address space, none of it usable yet; false when the system has none.
  bool Reserve(size_t size);
  // Makes the first size bytes usable, in whole steps, never past the reservation; false when the
  // reservation is too small or the system refuses the memory.
  bool Commit(size_t size);

  uint8_t* Data() const { return fBase; }
  size_t Reserved() const { return fReserved; }
  size_t Committed() const { return fCommitted; }

 private:
  uint8_t* fBase = nullptr;
  size_t fReserved = 0;
  size_t fCommitted = 0;
};
