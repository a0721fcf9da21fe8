#include "release/ReleaseVerdict.h"

#include "platform/os/file_version.h"
#include "release/ReleaseCheck.h"
#include "release/ReleaseDelta.h"
#include "release/ReleaseFiles.h"
#include "release/ReleaseSession.h"

TReleaseVerdict CheckPublishedRelease(TReleaseSource& source, uint32_t version, const TReleasePolicy& policy) {
  const String name = ReleaseFileName(version);
  const std::optional<int64_t> size = source.SizeOf(name);
  if (!size) return {false, "the updater would fail to fetch it: " + source.Where(name) + " is not there", size};
  // The updater's own session: the signature file first, then the program, which is fetched
  // only when the signature file arrived and allows it.
  TReleaseSessionPlan plan;
  plan.FileName = name;
  // The size just asked is the one the server reports, as the updater's work begin reports it.
  plan.TransferBegins = [&size](const String&, TTransferBudget& budget) { budget.Report(*size); };
  TReleaseSession session(std::move(plan), policy);
  session.Run(source);
  TReleaseSessionOutcome& outcome = session.Outcome();

  TArrival arrival;
  arrival.Download = outcome.Full.Bytes.get();
  arrival.ReportedSize = outcome.ReportedSize >= 0 ? outcome.ReportedSize : *size;
  arrival.Signature = &outcome.Signature;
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
std::optional<std::vector<uint8_t>> PublishedProgram(TReleaseSource& source, uint32_t version,
                                                     const TReleasePolicy& policy, std::string& why) {
  const String name = ReleaseFileName(version);
  TFetched file = source.Fetch(name, policy.MaxProgramSize);
  if (file.State != TFetchState::fsReceived) {
    why = source.Where(name) + " could not be fetched" + (file.Reason.empty() ? "" : ": " + file.Reason);
    return std::nullopt;
  }
  const std::unique_ptr<TMemoryStream> program = InflatedProgram(*file.Bytes, policy);
  if (!program) {
    why = source.Where(name) + " does not inflate";
    return std::nullopt;
  }
  return std::vector<uint8_t>(program->Memory(), program->Memory() + program->Size());
}

}  // namespace

TDeltaVerdict CheckPublishedDelta(TReleaseSource& source, uint32_t version, uint32_t from, const TReleasePolicy& policy) {
  if (!policy.Trust.Required) return {false, "not checked: updaters that check no signatures never ask for deltas"};
  // The updater's own session, as an updater with from installed runs it, up to the full file.
  std::string baseWhy;
  TReleaseSessionPlan plan;
  plan.FileName = ReleaseFileName(version);
  plan.DeltaFrom = from;
  plan.DeltaOnly = true;
  plan.ReadBase = [&] { return PublishedProgram(source, from, policy, baseWhy); };
  TReleaseSession session(std::move(plan), policy);
  const TReleaseSessionOutcome& outcome = session.Run(source);
  if (!outcome.Release) return DeltaRefused("the release's signature: " + outcome.Failure);
  const TDeltaOutcome& delta = outcome.Delta;
  if (delta.BaseMissing) return {false, "not checked: its base " + VersionText(from) + " is not at hand (" + baseWhy + ")"};
  if (!delta.Accepted.Program) return DeltaRefused(delta.WhyNot);
  return {false, "an updater with " + VersionText(from) + " installed would install from it (" +
                     std::to_string(delta.Size) + " bytes instead of " + std::to_string(outcome.Release->Compressed.Size) + ")"};
}
