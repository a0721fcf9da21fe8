/*
 * Lists every version that the store or the database table knows of, one line each, as the updater
 * would judge it. ListReleases gathers versions from three places: release files in the store,
 * signature files, and the table rows when they were asked for. Only a version with a file is run
 * through CheckPublishedRelease. DeltasText adds each delta to the version, with its size taken
 * from the store and its signature found in the same name list. The return value says whether the
 * highest row, the version updaters are sent to, would be installed.
 */
#include "tools/release/ReleaseInspection.h"

#include "platform/os/console.h"
#include "platform/os/file_version.h"
#include "release/ReleaseFiles.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// "; deltas from 1.5 (212480 bytes), 1.4 (230112 bytes)", or nothing. Whether a delta's
// signature is there, names tells; only the size is asked of the store.
std::string DeltasText(TReleaseStore& store, uint32_t version, const std::vector<String>& names) {
  // Empty when DeltasTo finds no delta, so the line gets nothing. A delta whose size the store
  // cannot give is shown as "gone".
  std::string text;
  for (const uint32_t from : DeltasTo(version, names)) {
    const String delta = DeltaFileName(version, from);
    const std::optional<int64_t> size = store.SizeOf(delta);
    const bool signature = std::find(names.begin(), names.end(), SignatureFileName(delta)) != names.end();
    text += (text.empty() ? "; deltas from " : ", ") + VersionText(from) + " (" +
            (size ? std::to_string(*size) + " bytes" : std::string("gone")) + (signature ? ")" : ", no .sig)");
  }
  return text;
}

}  // namespace

// rows is nullopt when the table was not asked; an empty set means it was asked and holds no rows.
// The two print and return differently.
bool ListReleases(TReleaseStore& store, const std::optional<std::set<uint32_t>>& rows, const TReleasePolicy& policy) {
  std::set<uint32_t> files, signatures;
  const std::vector<String> names = store.Names();
  for (const String& name : names) {
    if (const auto version = ReleaseFileVersion(name)) files.insert(*version);
    // A signature file names the file it signs, so a .sig alone still puts its version in the
    // list.
    if (const std::optional<String> signedFile = SignedFileName(name))
      if (const auto version = ReleaseFileVersion(*signedFile)) signatures.insert(*version);
  }
  std::set<uint32_t> versions = files;
  versions.insert(signatures.begin(), signatures.end());
  if (rows) versions.insert(rows->begin(), rows->end());
  if (versions.empty()) WriteStdOut("no releases in " + store.Where(u"") + "\n");
  // Updaters are sent to the highest version in the table.
  const bool asked = rows && !rows->empty();
  // rows is ordered, so its last element is the highest row. With no rows, nothing is marked and
  // currentInstalls stays true, so a listing without --db or with an empty table never fails.
  const uint32_t current = asked ? *rows->rbegin() : 0;
  bool currentInstalls = !asked;

  for (const uint32_t version : versions) {
    const bool file = files.count(version) != 0, signature = signatures.count(version) != 0;
    const bool row = rows && rows->count(version) != 0;
    // A version with no file gets no verdict, which later counts as refused if it is the current
    // one.
    const std::optional<TReleaseVerdict> verdict =
        file ? std::optional(CheckPublishedRelease(store, version, policy)) : std::nullopt;
    std::string line = VersionText(version) + ": ";
    // The size falls back to 0 when the verdict has none.
    line += verdict ? "file of " + std::to_string(verdict->Size.value_or(0)) + " bytes" : "no file";
    line += signature ? ", .sig" : ", no .sig";
    line += DeltasText(store, version, names);
    line += !rows ? ", table not asked" : row ? ", row" : ", no row";
    std::vector<std::string> missing;
    // The file is missing only when something else, a row or a .sig, points to it.
    if (!file && (row || signature)) missing.push_back("the file");
    // A missing row is reported only when the table was asked.
    if (rows && !row && file) missing.push_back("the row (no updater fetches it)");
    if (!missing.empty()) {
      line += "; missing:";
      // Items are joined with commas, with none after the last, found by comparing addresses with
      // missing.back().
      for (const std::string& what : missing) line += " " + what + (&what == &missing.back() ? "" : ",");
    }
    if (verdict) line += "; " + verdict->Text;
    // Example: rows {65541, 65542} with no file for 65542 marks 65542 as refused and makes the
    // function return false.
    if (asked && version == current) {
      currentInstalls = verdict && verdict->Installed;
      line += currentInstalls ? "  <- updaters are sent to this version" : "  <- updaters are sent to this version, and would refuse it";
    }
    WriteStdOut(line + "\n");
  }
  // Said once, after the list, since no line could be marked.
  if (!rows) WriteStdOut("(without --db it is not known which version updaters are sent to)\n");
  return currentInstalls;
}
