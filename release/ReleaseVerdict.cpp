#include "release/ReleaseVerdict.h"

#include "platform/os/file_version.h"
#include "release/ReleaseCheck.h"
#include "release/ReleaseDelta.h"
#include "release/ReleaseFiles.h"
#include "release/ReleaseSession.h"

namespace {

// The updater's own session and check of the published release of version.
TAcceptance AcceptPublishedRelease(TReleaseSource& source, uint32_t version, const TReleasePolicy& policy,
                                   std::optional<int64_t>& size) {
  const String name = ReleaseFileName(version);
  size = source.SizeOf(name);
  if (!size) {
    TAcceptance missing;
    missing.Refusal.Reason = "the updater would fail to fetch it: " + source.Where(name) + " is not there";
    return missing;
  }
  // The updater's own session: the signature file first, then the program, which is fetched
  // only when the signature file arrived and allows it.
  TReleaseSessionPlan plan;
  plan.FileName = name;
  // The size just asked is the one the server reports, as the updater's work begin reports it.
  plan.TransferBegins = [&size](const String&, TTransferBudget& budget) { budget.Report(*size); };
  TReleaseSession session(std::move(plan), policy);
  const TReleaseSessionOutcome& outcome = session.Run(source);
  TAcceptance acceptance = session.Accept(version, [&](TMemoryStream& stream, bool& complete, int64_t expected) {
    return InflateRelease(stream, complete, expected, policy);
  });
  if (acceptance.Program) return acceptance;
  acceptance.Refusal.Reason = "the updater would refuse it: " + acceptance.Refusal.Reason;
  // What cut the transfer short, when it was: the refusal only sees what arrived.
  if (outcome.Full.State == TFetchState::fsBroken && !outcome.Full.Reason.empty())
    acceptance.Refusal.Reason += " (the transfer: " + outcome.Full.Reason + ")";
  return acceptance;
}

}  // namespace

TReleaseVerdict CheckPublishedRelease(TReleaseSource& source, uint32_t version, const TReleasePolicy& policy) {
  std::optional<int64_t> size;
  const TAcceptance acceptance = AcceptPublishedRelease(source, version, policy, size);
  if (!acceptance.Program) return {false, acceptance.Refusal.Reason, size};
  if (acceptance.SignedBy.empty())
    return {true, "the updater would install it (this check had no keys: signatures not checked)", size};
  return {true, "the updater would install it, signed by " + acceptance.SignedBy.substr(0, 8), size};
}

namespace {

TDeltaVerdict DeltaRefused(const std::string& why) { return {true, "refused, updaters take the full file: " + why}; }

}  // namespace

std::optional<std::vector<uint8_t>> VerifiedPublishedProgram(TReleaseSource& source, uint32_t version,
                                                             const TReleasePolicy& policy, std::string& why) {
  std::optional<int64_t> size;
  const TAcceptance acceptance = AcceptPublishedRelease(source, version, policy, size);
  if (!acceptance.Program) {
    why = acceptance.Refusal.Reason;
    return std::nullopt;
  }
  TMemoryStream& program = *acceptance.Program;
  return std::vector<uint8_t>(program.Memory(), program.Memory() + program.Size());
}

TDeltaVerdict CheckPublishedDelta(TReleaseSource& source, uint32_t version, uint32_t from, const TReleasePolicy& policy) {
  if (!policy.Trust.Required) return {false, "not checked: updaters that check no signatures never ask for deltas"};
  // The updater's own session, as an updater with from installed runs it, up to the full file.
  std::string baseWhy;
  TReleaseSessionPlan plan;
  plan.FileName = ReleaseFileName(version);
  plan.DeltaFrom = from;
  plan.DeltaOnly = true;
  // A base is only what its own signature describes: a delta is applied to nothing else.
  plan.ReadBase = [&] { return VerifiedPublishedProgram(source, from, policy, baseWhy); };
  TReleaseSession session(std::move(plan), policy);
  const TReleaseSessionOutcome& outcome = session.Run(source);
  if (!outcome.Release) return DeltaRefused("the release's signature: " + outcome.Failure);
  const TDeltaOutcome& delta = outcome.Delta;
  if (delta.BaseMissing) return {false, "not checked: its base " + VersionText(from) + " is not at hand (" + baseWhy + ")"};
  if (!delta.Accepted.Program) return DeltaRefused(delta.WhyNot);
  return {false, "an updater with " + VersionText(from) + " installed would install from it (" +
                     std::to_string(delta.Size) + " bytes instead of " + std::to_string(outcome.Release->Compressed.Size) + ")"};
}
