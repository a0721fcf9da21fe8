#include "tools/release/ReleaseInspection.h"

#include "platform/os/console.h"
#include "platform/os/file_version.h"
#include "signing/ReleaseFiles.h"

namespace {

TSignatureFile FetchSignature(TReleaseStore& store, const String& name) {
  TSignatureFile file;
  const std::optional<int64_t> size = store.SizeOf(name);
  if (!size) {
    file.State = TSignatureFile::sfMissing;
  } else if (*size > static_cast<int64_t>(MaxSignatureFileSize)) {
    file.State = TSignatureFile::sfTooLarge;
  } else if (const auto bytes = store.Fetch(name, static_cast<int64_t>(MaxSignatureFileSize))) {
    file.State = TSignatureFile::sfReceived;
    file.Text.assign(reinterpret_cast<const char*>(bytes->Memory()), static_cast<size_t>(bytes->Size()));
  } else {
    file.State = TSignatureFile::sfMissing;
  }
  return file;
}

std::string KeyPrefix(const std::string& key) { return key.substr(0, 8); }

}  // namespace

TReleaseVerdict CheckPublishedRelease(TReleaseStore& store, uint32_t version, const TReleaseTrust& trust) {
  const String name = ReleaseFileName(version);
  const std::optional<int64_t> size = store.SizeOf(name);
  if (!size) return {false, "the updater would fail to fetch it: " + store.Where(name) + " is not there", size};
  TSignatureFile signature;
  if (trust.Required) signature = FetchSignature(store, SignatureFileName(name));

  const std::unique_ptr<TMemoryStream> download = store.Fetch(name, static_cast<int64_t>(ProgramRoom(MaxProgramSize)));
  TArrival arrival;
  arrival.Download = download.get();
  arrival.ReportedSize = *size;
  arrival.Signature = &signature;
  const TAcceptance acceptance = AcceptRelease(arrival, version, trust, InflateRelease);
  if (!acceptance.Program) return {false, "the updater would refuse it: " + acceptance.Refusal.Reason, size};
  if (acceptance.SignedBy.empty())
    return {true, "the updater would install it (this check had no keys: signatures not checked)", size};
  return {true, "the updater would install it, signed by " + KeyPrefix(acceptance.SignedBy), size};
}

void ListReleases(TReleaseStore& store, const std::optional<std::set<uint32_t>>& rows, const TReleaseTrust& trust) {
  std::set<uint32_t> files, signatures;
  for (const String& name : store.Names()) {
    if (const auto version = ReleaseFileVersion(name)) files.insert(*version);
    const String suffix = SignatureFileName(u"");
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      if (const auto version = ReleaseFileVersion(name.substr(0, name.size() - suffix.size()))) signatures.insert(*version);
  }
  std::set<uint32_t> versions = files;
  versions.insert(signatures.begin(), signatures.end());
  if (rows) versions.insert(rows->begin(), rows->end());
  if (versions.empty()) WriteStdOut("no releases in " + store.Where(u"") + "\n");

  for (const uint32_t version : versions) {
    const bool file = files.count(version) != 0, signature = signatures.count(version) != 0;
    const bool row = rows && rows->count(version) != 0;
    const std::optional<TReleaseVerdict> verdict =
        file ? std::optional(CheckPublishedRelease(store, version, trust)) : std::nullopt;
    std::string line = VersionText(version) + ": ";
    line += verdict ? "file of " + std::to_string(verdict->Size.value_or(0)) + " bytes" : "no file";
    line += signature ? ", .sig" : ", no .sig";
    line += !rows ? ", table not asked" : row ? ", row" : ", no row";
    std::vector<std::string> missing;
    if (!file && (row || signature)) missing.push_back("the file");
    if (rows && !row && file) missing.push_back("the row (no updater fetches it)");
    if (!missing.empty()) {
      line += "; missing:";
      for (const std::string& what : missing) line += " " + what + (&what == &missing.back() ? "" : ",");
    }
    if (verdict) line += "; " + verdict->Text;
    WriteStdOut(line + "\n");
  }
}
