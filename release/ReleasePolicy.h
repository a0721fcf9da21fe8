// What a release must be to be installed: the keys of which one must sign it, and the largest
// program accepted. The build sets both; tests and the release tool pass their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "signing/ReleaseSignature.h"

struct TReleaseTrust {
  bool Required = false;
  std::vector<TPublicKey> Keys;
};

struct TReleasePolicy {
  TReleaseTrust Trust;
  // The largest download and the largest inflated program accepted.
  int64_t MaxProgramSize = 0;

  bool ExceedsProgramLimit(int64_t size) const { return size > MaxProgramSize; }
  // Room for a program within the limit and the one byte more that tells a larger one: a
  // transfer or an inflating stops as soon as it has that byte.
  size_t ProgramRoom() const { return RoomFor(MaxProgramSize); }
  static size_t RoomFor(int64_t size) { return static_cast<size_t>(size) + 1; }
};

TReleaseTrust ReleaseTrustOfTheBuild();
TReleasePolicy ReleasePolicyOfTheBuild();
