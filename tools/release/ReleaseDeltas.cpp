/*
 * Makes a release's signed deltas from older programs, either files given on the command line or
 * versions already published in a store. AddDeltasFromFiles and AddDeltasFromPublished choose the
 * base versions and pass each through RefuseVersion. They then hand the base's bytes to AddDelta,
 * which encodes the delta, applies it back, signs it and appends it to release.Deltas.
 * RefuseVersion reads release.Deltas, so the order of calls matters: a base added from a file is
 * refused if the published pass reaches the same version. A published base is used only after it
 * verifies against its own signature; one that fails is skipped with a note rather than an error.
 */
#include "tools/release/ReleaseDeltas.h"

#include <algorithm>

#include "platform/os/console.h"
#include "platform/os/file_version.h"
#include "release/ReleaseDelta.h"
#include "release/ReleaseFiles.h"
#include "release/ReleaseVerdict.h"
#include "tools/release/DeltaEncoder.h"
#include "tools/release/WholeFile.h"
#include "tools/tool_main.h"

namespace {

// Throws EUsageError when from is not below the release, or when release.Deltas already holds a
// delta from that version. Example: for release 65542 (1.6), a base of 65542 is refused as not
// older. A base of 65541 given twice passes the first time and is refused the second, once
// AddDelta has appended it.
void RefuseVersion(const TReleasePackage& release, uint32_t from, const std::string& where) {
  if (from >= release.Version)
    throw EUsageError{where + " is version " + VersionText(from) + ", not older than the release's " +
                      VersionText(release.Version)};
  for (const TDeltaPackage& delta : release.Deltas)
    if (delta.From == from) throw EUsageError{where + ": a delta from " + VersionText(from) + " is already made"};
}

}  // namespace

// Nothing is appended until the delta has been applied back and compared, so a failure throws and
// leaves release as it was.
void AddDelta(TReleasePackage& release, const std::vector<uint8_t>& oldProgram, uint32_t oldVersion,
              const TSecretKey& key) {
  TDeltaPackage made;
  made.From = oldVersion;
  made.Delta = MakeDelta(oldProgram, release.Program);
  // Applied as the updater applies it: what does not give back the program is not published.
  std::string why;
  // ApplyDelta is told the expected output size; a null result, a different size or any differing
  // byte all end in the throw below, with ApplyDelta's reason attached when it gave one.
  const std::unique_ptr<TMemoryStream> applied =
      ApplyDelta(oldProgram.data(), oldProgram.size(), made.Delta.data(), made.Delta.size(), release.Program.size(), why);
  if (!applied || static_cast<size_t>(applied->Size()) != release.Program.size() ||
      !std::equal(release.Program.begin(), release.Program.end(), applied->Memory()))
    throw EToolFailure{"the delta from " + VersionText(oldVersion) + " does not give back the program" +
                       (why.empty() ? "" : ": " + why) + "; nothing is published"};
  // The signature binds the release version, the base version, the delta's digest and the full
  // program's digest. A delta signed for one base cannot stand for another.
  const std::string signature =
      SignDelta(static_cast<int32_t>(release.Version), oldVersion, DigestOf(made.Delta.data(), made.Delta.size()),
                DigestOf(release.Program.data(), release.Program.size()), key);
  made.Signature.assign(signature.begin(), signature.end());
  // Prints the delta size beside the compressed full file, since updaters fetch one or the other.
  WriteStdOut("delta from " + VersionText(oldVersion) + ": " + std::to_string(made.Delta.size()) + " bytes (the full file " +
              std::to_string(release.Compressed.size()) + ")\n");
  // Moved in last, only after it has been checked and signed.
  release.Deltas.push_back(std::move(made));
}

// Each file's version comes from its version resource and is checked before the file is read, with
// no size limit.
void AddDeltasFromFiles(TReleasePackage& release, const std::vector<String>& programs, const TSecretKey& key) {
  for (const String& program : programs) {
    const uint32_t from = VersionOf(program);
    RefuseVersion(release, from, StringToUtf8(program));
    AddDelta(release, ReadWholeFile(program, INT64_MAX)->Bytes(), from, key);
  }
}

// names are the store's file names; only those that parse as release files below the release's
// version become candidates.
void AddDeltasFromPublished(TReleasePackage& release, TReleaseSource& source, const std::vector<String>& names,
                            uint32_t count, const TSecretKey& key, const TReleaseTrust& trust) {
  std::vector<uint32_t> older;
  for (const String& name : names)
    if (const std::optional<uint32_t> version = ReleaseFileVersion(name); version && *version < release.Version)
      older.push_back(*version);
  // Sorted from highest to lowest, so the loop takes the count highest. Example: older {65538,
  // 65541, 65540} with count 2 gives 65541, then 65540.
  std::sort(older.rbegin(), older.rend());
  // Both messages are notes only: with no candidates the loop below does nothing, and with fewer
  // than count it uses them all.
  if (older.empty())
    WriteStdOut("no version below " + VersionText(release.Version) + " is published in " + source.Where(u"") +
                ": no delta to make\n");
  else if (older.size() < count)
    WriteStdOut("deltas from the " + std::to_string(older.size()) + " version(s) below " + VersionText(release.Version) +
                " published in " + source.Where(u"") + " (--deltas asked for up to " + std::to_string(count) + ")\n");
  // The build's policy with the trust replaced, so bases are checked by the updater's rules
  // against the keys passed in.
  TReleasePolicy policy = ReleasePolicyOfTheBuild();
  policy.Trust = trust;
  for (size_t i = 0; i < older.size() && i < count; ++i) {
    const uint32_t from = older[i];
    const String name = ReleaseFileName(from);
    // The key signs what is made from the base: the base must be what its own signature says.
    std::string why;
    // A base that does not verify is reported and skipped, so the remaining bases still get
    // deltas.
    const std::optional<std::vector<uint8_t>> program = VerifiedPublishedProgram(source, from, policy, why);
    if (!program) {
      WriteStdOut("no delta from " + VersionText(from) + ": " + source.Where(name) + " does not verify (" + why + ")\n");
      continue;
    }
    // Checked after verification, so a version already made from --delta-from throws EUsageError
    // here and stops the whole run.
    RefuseVersion(release, from, source.Where(name));
    AddDelta(release, *program, from, key);
  }
}
