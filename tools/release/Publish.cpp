#include "tools/release/Publish.h"

#include <algorithm>
#include <functional>

#include "platform/os/console.h"
#include "platform/os/file_version.h"
#include "release/ReleaseFiles.h"
#include "tools/release/ReleaseDatabase.h"
#include "tools/tool_main.h"

namespace {

// A failure of one step, with the step's name.
template <typename F>
auto Step(const std::string& what, F&& work) {
  try {
    return work();
  } catch (const EUsageError&) {
    throw;
  } catch (const std::exception& e) {
    throw EToolFailure{what + " failed: " + e.what()};
  }
}

// One of the release's two files: what this run puts under its final name (nothing for the
// signature of an unsigned release), and what it found there.
struct TReleaseFile {
  String Name;
  const std::vector<uint8_t>* Bytes;  // null: this run puts nothing under Name
  enum { Absent, Same, Different } Found = Absent;

  bool ToPlace() const { return Bytes && Found != Same; }
};

void LookAt(TReleaseStore& store, TReleaseFile& file) {
  const std::optional<int64_t> size = Step("looking for " + store.Where(file.Name), [&] { return store.SizeOf(file.Name); });
  if (!size) return;
  file.Found = TReleaseFile::Different;
  if (!file.Bytes || *size != static_cast<int64_t>(file.Bytes->size())) return;
  const TFetched fetched = Step("reading " + store.Where(file.Name), [&] { return store.Fetch(file.Name, *size); });
  TMemoryStream* bytes = fetched.State == TFetchState::fsReceived ? fetched.Bytes.get() : nullptr;
  if (bytes && bytes->Size() == *size && std::equal(file.Bytes->begin(), file.Bytes->end(), bytes->Memory()))
    file.Found = TReleaseFile::Same;
}

std::string AlreadyPublished(const std::string& version, const std::string& why) {
  return "version " + version + " is already published: " + why + "; give --replace to publish it again";
}

void RefuseUnlessReplacing(const std::vector<TReleaseFile>& files, bool rowFound, const TPublishOptions& options,
                           const std::string& version, TReleaseStore& store) {
  if (options.Replace) return;
  if (rowFound) throw EUsageError{AlreadyPublished(version, "the table versions of " + DatabaseText(options.Db) + " has its row")};
  for (const TReleaseFile& file : files) {
    if (file.Found != TReleaseFile::Different) continue;
    const std::string what = !file.Bytes ? " is there, and this release is not signed"
                                         : " holds another release";
    throw EUsageError{AlreadyPublished(version, store.Where(file.Name) + what)};
  }
}

// The release's files in the order they are put in place: the program and its signature, then
// each delta and its signature, so that a client that sees the program's row finds them all.
std::vector<TReleaseFile> ReleaseFiles(const TReleasePackage& release) {
  const String program = ReleaseFileName(release.Version);
  std::vector<TReleaseFile> files = {
      {program, &release.Compressed},
      {SignatureFileName(program), release.Signature.empty() ? nullptr : &release.Signature}};
  for (const TDeltaPackage& delta : release.Deltas) {
    const String name = DeltaFileName(release.Version, delta.From);
    files.push_back({name, &delta.Delta});
    files.push_back({SignatureFileName(name), &delta.Signature});
  }
  return files;
}

// Deltas to the version that this run does not make: made for the program being replaced.
std::vector<String> StaleDeltas(TReleaseStore& store, const TReleasePackage& release) {
  std::vector<String> stale;
  const std::vector<String> names = Step("listing " + store.Where(u""), [&] { return store.Names(); });
  for (const String& name : names) {
    const std::optional<TDeltaVersions> delta = DeltaFileVersions(SignedFileName(name).value_or(name));
    if (!delta || delta->New != release.Version) continue;
    const bool made = std::any_of(release.Deltas.begin(), release.Deltas.end(),
                                  [&](const TDeltaPackage& d) { return d.From == delta->Old; });
    if (!made) stale.push_back(name);
  }
  return stale;
}

// Takes away what this run put in place, where nothing was before; says what could not be.
std::string TakeBack(TReleaseStore& store, const std::vector<String>& placed) {
  std::string left;
  for (const String& name : placed) {
    try {
      store.Remove(name);
    } catch (const std::exception& e) {
      left += "; could not remove " + store.Where(name) + ": " + e.what();
    }
  }
  return left;
}

}  // namespace

String UploadName(const String& finalName) { return finalName + u".partial"; }

namespace {

bool RowFound(const TReleasePackage& release, const TPublishOptions& options) {
  return options.Db.given && Step("reading the table versions of " + DatabaseText(options.Db), [&] {
           return PublishedVersions(options.Db).count(release.Version) != 0;
         });
}

}  // namespace

void RefuseAlreadyPublished(const TReleasePackage& release, TReleaseStore& store, const TPublishOptions& options) {
  if (options.Replace) return;
  std::vector<TReleaseFile> files = ReleaseFiles(release);
  for (TReleaseFile& file : files) LookAt(store, file);
  RefuseUnlessReplacing(files, RowFound(release, options), options, VersionText(release.Version), store);
}

void Publish(const TReleasePackage& release, TReleaseStore& store, const TPublishOptions& options) {
  const std::string version = VersionText(release.Version);
  std::vector<TReleaseFile> files = ReleaseFiles(release);
  const TReleaseFile& signature = files[1];

  const bool rowFound = RowFound(release, options);
  for (TReleaseFile& file : files) LookAt(store, file);
  RefuseUnlessReplacing(files, rowFound, options, version, store);
  const std::vector<String> staleDeltas = options.Replace ? StaleDeltas(store, release) : std::vector<String>();

  // Up under temporary names: a failure here leaves the final names as they were.
  std::vector<String> uploaded;
  try {
    for (const TReleaseFile& file : files) {
      if (!file.ToPlace()) continue;
      Step("uploading " + store.Where(UploadName(file.Name)), [&] { store.Upload(UploadName(file.Name), *file.Bytes); });
      uploaded.push_back(UploadName(file.Name));
    }
  } catch (...) {
    TakeBack(store, uploaded);
    throw;
  }

  // Into place, in their order. A stale signature beside an unsigned release, and the deltas of
  // a replaced program, go first, so that they never stand beside the new program.
  std::vector<String> placedWhereNoneWas;
  if (!signature.Bytes && signature.Found != TReleaseFile::Absent)
    Step("removing the old " + store.Where(signature.Name), [&] { store.Remove(signature.Name); });
  for (const String& name : staleDeltas) {
    Step("removing the old " + store.Where(name), [&] { store.Remove(name); });
    WriteStdOut("removed " + store.Where(name) + ", made for the program replaced\n");
  }
  for (const TReleaseFile& file : files) {
    if (!file.ToPlace()) continue;
    Step("renaming " + store.Where(UploadName(file.Name)) + " to " + StringToUtf8(file.Name),
         [&] { store.Rename(UploadName(file.Name), file.Name, options.Replace); });
    if (file.Found == TReleaseFile::Absent) placedWhereNoneWas.push_back(file.Name);
    WriteStdOut("wrote " + store.Where(file.Name) + "\n");
  }
  for (const TReleaseFile& file : files)
    if (file.Bytes && file.Found == TReleaseFile::Same) WriteStdOut(store.Where(file.Name) + " was already in place\n");

  if (!options.Db.given) {
    WriteStdOut("INSERT INTO `versions` (`version`) VALUES (" + std::to_string(release.Version) + ");\n");
    return;
  }
  if (rowFound) {
    WriteStdOut("the table versions of " + DatabaseText(options.Db) + " already has the row of version " + version + "\n");
    return;
  }
  try {
    ExecVersionSql(options.Db, u"INSERT INTO `versions` (`version`) VALUES (:version)", release.Version);
  } catch (const std::exception& e) {
    const std::string left = TakeBack(store, placedWhereNoneWas);
    throw EToolFailure{"inserting the row failed: " + std::string(e.what()) +
                       (placedWhereNoneWas.empty() ? "" : "; the files this run put in place are taken back") + left};
  }
  WriteStdOut("published version " + version + " in " + DatabaseText(options.Db) + "\n");
}
