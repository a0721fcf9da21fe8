#include "tools/release/Withdraw.h"

#include "platform/os/console.h"
#include "platform/os/file_version.h"
#include "release/ReleaseFiles.h"
#include "tools/release/ReleaseDatabase.h"
#include "tools/tool_main.h"

void Withdraw(const TDatabaseSettings& db, uint32_t version, TReleaseStore* store) {
  const uint64_t rows = ExecVersionSql(db, u"DELETE FROM `versions` WHERE `version` = :version", version);
  WriteStdOut("withdrew version " + VersionText(version) + ": " + std::to_string(rows) + " row(s) removed from " +
              DatabaseText(db) + "\n");
  if (!store) return;
  const String release = ReleaseFileName(version);
  for (const String& name : {release, SignatureFileName(release)}) {
    if (!store->SizeOf(name)) continue;
    try {
      store->Remove(name);
    } catch (const std::exception& e) {
      throw EToolFailure{"the rows are gone, but deleting " + store->Where(name) + " failed: " + e.what()};
    }
    WriteStdOut("deleted " + store->Where(name) + "\n");
  }
}
