// Publishing a release, in the order that never sends an updater to files that are not all
// there: the program file and its signature each go up under a temporary name and are renamed
// into place, and only then is the version's row inserted.
#pragma once

#include "tools/release/ReleaseCommandLine.h"
#include "tools/release/ReleasePackage.h"
#include "tools/release/ReleaseStore.h"

struct TPublishOptions {
  TDatabaseSettings Db;  // Db.given: insert the row
  bool Replace = false;  // publish again a version that is already published
};

// Refuses (EUsageError) a version already published, unless Replace; files under the final
// names that hold exactly this release are taken as a run that stopped and are completed. A
// failure says which step failed (EToolFailure): before the renames, nothing is under the final
// names; a refused row takes away again the files this run put where none were.
void Publish(const TReleasePackage& release, TReleaseStore& store, const TPublishOptions& options);

// Refuses (EUsageError) a version already published, unless Replace: its row, or other files
// under the program's or its signature's names. Publish checks again with the deltas' names.
void RefuseAlreadyPublished(const TReleasePackage& release, TReleaseStore& store, const TPublishOptions& options);

// The temporary name a file goes up under before it is renamed into place.
String UploadName(const String& finalName);
