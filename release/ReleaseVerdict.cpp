#include "release/ReleaseVerdict.h"

#include "release/ReleaseCheck.h"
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
