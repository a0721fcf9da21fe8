// Making a release's deltas: from each older program given, one zstd frame that decodes into
// the new program with the old one as its prefix, checked by applying it as the updater does,
// and signed with the release key.
#pragma once

#include <cstdint>
#include <vector>

#include "release/ReleasePolicy.h"
#include "signing/ReleaseSignature.h"
#include "tools/release/ReleasePackage.h"
#include "tools/release/ReleaseStore.h"

// Adds to release the delta from oldProgram, signed with key. EToolFailure, and nothing added,
// when the delta does not give back the new program byte for byte.
void AddDelta(TReleasePackage& release, const std::vector<uint8_t>& oldProgram, uint32_t oldVersion,
              const TSecretKey& key);

// The delta from each program file given (its version from its resource); EUsageError for one
// that is not older than the release, or a version given twice.
void AddDeltasFromFiles(TReleasePackage& release, const std::vector<String>& programs, const TSecretKey& key);

// The deltas from the count highest versions below the release that source holds, each fetched
// and verified as the updater checks a release, against its own signature file with the keys of
// trust; a version that does not verify is passed over, with a note.
void AddDeltasFromPublished(TReleasePackage& release, TReleaseSource& source, const std::vector<String>& names,
                            uint32_t count, const TSecretKey& key, const TReleaseTrust& trust);
