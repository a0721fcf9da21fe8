// What the updater would do with a published release, found by fetching its files as the
// updater does and running the updater's own check: for the release tool's list and verify.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "release/ReleaseFetch.h"
#include "release/ReleasePolicy.h"

struct TReleaseVerdict {
  bool Installed = false;       // the updater would install it
  std::string Text;             // what it would do, in words
  std::optional<int64_t> Size;  // the release file's, as the source reports it; none when it is not there
};

TReleaseVerdict CheckPublishedRelease(TReleaseSource& source, uint32_t version, const TReleasePolicy& policy);

// The published program of version, inflated, once the updater's own check under policy has
// accepted it (with signatures required, against the release's signature file); none, with why,
// otherwise. Only such a program is a base that deltas are made from or applied to.
std::optional<std::vector<uint8_t>> VerifiedPublishedProgram(TReleaseSource& source, uint32_t version,
                                                             const TReleasePolicy& policy, std::string& why);

// What an updater with version from installed would do with the delta to version: its signature
// and the release's checked, then the delta applied to the published release of from, fetched
// from source and verified (VerifiedPublishedProgram). Refused when the updater would pass it
// over for the full file.
struct TDeltaVerdict {
  bool Refused = false;
  std::string Text;
};
TDeltaVerdict CheckPublishedDelta(TReleaseSource& source, uint32_t version, uint32_t from, const TReleasePolicy& policy);
