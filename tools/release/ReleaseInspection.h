// What is published, looked at as the updater would look at it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "tools/release/ReleaseStore.h"
#include "updater/UnitReleaseCheck.h"

struct TReleaseVerdict {
  bool Installed = false;      // the updater would install it
  std::string Text;            // what it would do, in words
  std::optional<int64_t> Size;  // the release file's, as the store reports it; none when it is not there
};

// Fetches the version's files as the updater does and runs the updater's own release check.
TReleaseVerdict CheckPublishedRelease(TReleaseStore& store, uint32_t version, const TReleaseTrust& trust);

// One line per version found in the store or in rows (none: the table was not asked): the file
// and its size, the signature, the row, what is missing, and what the updater would do.
void ListReleases(TReleaseStore& store, const std::optional<std::set<uint32_t>>& rows, const TReleaseTrust& trust);
