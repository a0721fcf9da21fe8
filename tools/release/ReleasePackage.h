// A release made from a build of the main program: its version as the updater reads it, the
// program as one zlib stream, and, when signed, its signature file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/system.h"
#include "signing/ReleaseSignature.h"

// A delta from an older version to the release, and its signature.
struct TDeltaPackage {
  uint32_t From = 0;
  std::vector<uint8_t> Delta;
  std::vector<uint8_t> Signature;
};

struct TReleasePackage {
  uint32_t Version = 0;
  std::vector<uint8_t> Program;  // the program itself, from which deltas are made
  std::vector<uint8_t> Compressed;
  std::vector<uint8_t> Signature;  // empty when not signed
  std::vector<TDeltaPackage> Deltas;
};

// Fails with EUsageError for a file that is missing or has no version resource.
uint32_t VersionOf(const String& program);
TReleasePackage PackRelease(const String& program, const std::optional<TSecretKey>& key);
