/*
 * Withdraws a release by deleting its table rows and then, given a store, its file, its signature
 * and the deltas to it with their signatures. Files are looked up before the rows go, but removed
 * only after. A version with neither a row nor a file is an error.
 */
#include "tools/release/Withdraw.h"

#include <vector>

#include "platform/os/console.h"
#include "platform/os/file_version.h"
#include "release/ReleaseFiles.h"
#include "tools/release/ReleaseDatabase.h"
#include "tools/tool_main.h"

void Withdraw(const TDatabaseSettings& db, uint32_t version, TReleaseStore* store) {
  const String release = ReleaseFileName(version);
  // The release file and its .sig are always candidates; deltas are added only when there is a
  // store.
  std::vector<String> files = {release, SignatureFileName(release)};
  std::vector<String> found;
  if (store) {
    // The deltas to it go with it; those from it stay, for clients that have it installed.
    for (const uint32_t from : DeltasTo(version, store->Names())) {
      files.push_back(DeltaFileName(version, from));
      files.push_back(SignatureFileName(DeltaFileName(version, from)));
    }
    for (const String& name : files)
      if (store->SizeOf(name)) found.push_back(name);
  }
  // The rows go first, so updaters stop being sent to the version before its files disappear.
  const uint64_t rows = ExecVersionSql(db, u"DELETE FROM `versions` WHERE `version` = :version", version);
  // A typo must not look like a completed withdrawal.
  if (rows == 0 && found.empty())
    throw EToolFailure{"version " + VersionText(version) + " is not published: no row in the table versions of " +
                       DatabaseText(db) + (store ? " and no " + store->Where(release) + " nor its .sig" : std::string())};
  // Printed before any file is touched, so the removed rows are reported even if a deletion fails.
  WriteStdOut("withdrew version " + VersionText(version) + ": " + std::to_string(rows) + " row(s) removed from " +
              DatabaseText(db) + "\n");
  for (const String& name : found) {
    try {
      store->Remove(name);
    } catch (const std::exception& e) {
      // Stops at the first failed deletion; the files before it are already gone.
      throw EToolFailure{"the rows are gone, but deleting " + store->Where(name) + " failed: " + e.what()};
    }
    WriteStdOut("deleted " + store->Where(name) + "\n");
  }
}
