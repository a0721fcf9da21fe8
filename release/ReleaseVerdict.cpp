#include "release/ReleaseVerdict.h"

#include "platform/os/file_version.h"
#include "release/ReleaseCheck.h"
#include "release/ReleaseDelta.h"
#include "release/ReleaseFiles.h"

TReleaseVerdict CheckPublishedRelease(TReleaseSource& source, uint32_t version, const TReleasePolicy& policy) {
  const String name = ReleaseFileName(version);
  const std::optional<int64_t> size = source.SizeOf(name);
  if (!size) return {false, "the updater would fail to fetch it: " + source.Where(name) + " is not there", size};
  // In the updater's order: the signature file first, then the program, which is fetched only
  // when the signature file arrived.
  TSignatureFile signature;
  if (policy.Trust.Required) signature = FetchSignatureFile(source, name);
  const bool fetchProgram = !policy.Trust.Required || signature.State == TSignatureFile::sfReceived;
  const TFetched download = fetchProgram ? source.Fetch(name, policy.MaxProgramSize) : TFetched();

  TArrival arrival;
  arrival.Download = download.Bytes.get();
  arrival.ReportedSize = *size;
  arrival.Signature = &signature;
  const TAcceptance acceptance =
      AcceptRelease(arrival, version, policy, [&](TMemoryStream& stream, bool& complete, int64_t expected) {
        return InflateRelease(stream, complete, expected, policy);
      });
  if (!acceptance.Program) return {false, "the updater would refuse it: " + acceptance.Refusal.Reason, size};
  if (acceptance.SignedBy.empty())
    return {true, "the updater would install it (this check had no keys: signatures not checked)", size};
  return {true, "the updater would install it, signed by " + acceptance.SignedBy.substr(0, 8), size};
}

namespace {

TDeltaVerdict DeltaRefused(const std::string& why) { return {true, "refused, updaters take the full file: " + why}; }

// The published program of version, as an updater that has it installed holds it.
std::unique_ptr<TMemoryStream> PublishedProgram(TReleaseSource& source, uint32_t version, const TReleasePolicy& policy,
                                                std::string& why) {
  const String name = ReleaseFileName(version);
  TFetched file = source.Fetch(name, policy.MaxProgramSize);
  if (file.State != TFetchState::fsReceived) {
    why = source.Where(name) + " could not be fetched" + (file.Reason.empty() ? "" : ": " + file.Reason);
    return nullptr;
  }
  std::unique_ptr<TMemoryStream> program = InflatedProgram(*file.Bytes, policy);
  if (!program) why = source.Where(name) + " does not inflate";
  return program;
}

}  // namespace

TDeltaVerdict CheckPublishedDelta(TReleaseSource& source, uint32_t version, uint32_t from, const TReleasePolicy& policy) {
  if (!policy.Trust.Required) return {false, "not checked: updaters that check no signatures never ask for deltas"};
  const String deltaName = DeltaFileName(version, from);
  std::optional<TReleaseSignature> release, delta;
  const TReleaseCheck releaseCheck =
      CheckReleaseSignature(FetchSignatureFile(source, ReleaseFileName(version)), version, policy.Trust, release);
  if (releaseCheck.Verdict != TReleaseCheck::rcTrusted) return DeltaRefused("the release's signature: " + releaseCheck.Reason);
  const TReleaseCheck deltaCheck = CheckDeltaSignature(FetchSignatureFile(source, deltaName), *release, policy.Trust, delta);
  if (deltaCheck.Verdict != TReleaseCheck::rcTrusted) return DeltaRefused(deltaCheck.Reason);
  const TFetched bytes = source.Fetch(deltaName, static_cast<int64_t>(delta->Compressed.Size));
  if (bytes.State != TFetchState::fsReceived)
    return DeltaRefused(source.Where(deltaName) + " could not be fetched" + (bytes.Reason.empty() ? "" : ": " + bytes.Reason));
  std::string why;
  const std::unique_ptr<TMemoryStream> base = PublishedProgram(source, from, policy, why);
  if (!base) return {false, "not checked: its base " + VersionText(from) + " is not at hand (" + why + ")"};
  const TAcceptance acceptance = AcceptDelta(base->Memory(), static_cast<size_t>(base->Size()), *bytes.Bytes, *delta, version);
  if (!acceptance.Program) return DeltaRefused(acceptance.Refusal.Reason);
  return {false, "an updater with " + VersionText(from) + " installed would install from it (" +
                     std::to_string(bytes.Bytes->Size()) + " bytes instead of " + std::to_string(release->Compressed.Size) + ")"};
}
