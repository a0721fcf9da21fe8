// What is published, listed as the updater would look at it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "release/ReleasePolicy.h"
#include "release/ReleaseVerdict.h"
#include "tools/release/ReleaseStore.h"

// One line per version found in the store or in rows (none: the table was not asked): the file
// and its size, the signature, the row, what is missing, and what the updater would do. The
// highest version in the table, the one updaters are sent to, is marked; false when the updater
// would refuse it.
bool ListReleases(TReleaseStore& store, const std::optional<std::set<uint32_t>>& rows, const TReleasePolicy& policy);
