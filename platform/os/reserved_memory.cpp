/*
 * Reserves one region once and commits it from its start in whole kCommitStep steps, so Data()
 * stays put while the committed part grows.
 */
#include "platform/os/reserved_memory.h"

#include <algorithm>

#include "platform/os/address_space.h"

TReservedMemory::~TReservedMemory() {
  if (fBase) ReleaseAddressSpace(fBase, fReserved);
}

bool TReservedMemory::Reserve(size_t size) {
  if (fBase || size == 0) return false;
  fBase = ReserveAddressSpace(size);
  if (!fBase) return false;
  fReserved = size;
  return true;
}

bool TReservedMemory::Commit(size_t size) {
  // A size already covered succeeds at once, including size 0 before any reservation.
  if (size <= fCommitted) return true;
  if (!fBase || size > fReserved) return false;
  // The size is rounded up to a step and capped at the reservation. With 2.5 MiB reserved, asking
  // 1.5 MiB commits 2 MiB; asking 2.2 MiB commits all 2.5 MiB.
  const size_t target = std::min(fReserved, (size + kCommitStep - 1) / kCommitStep * kCommitStep);
  // Only the tail past what is already committed is opened.
  if (!CommitAddressSpace(fBase + fCommitted, target - fCommitted)) return false;
  fCommitted = target;
  return true;
}
