// Withdrawing a release: its rows first, so that no updater is sent to files that are gone; then,
// when asked, its files. Clients that installed it keep it until a higher version is published.
#pragma once

#include <cstdint>

#include "tools/release/ReleaseCommandLine.h"
#include "tools/release/ReleaseStore.h"

// store: where the files are, or null to leave them.
void Withdraw(const TDatabaseSettings& db, uint32_t version, TReleaseStore* store);
