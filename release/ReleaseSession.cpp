/*
 * Runs one session over a source and accumulates what arrived in fOutcome. The steps are: the
 * release signature when trust is required; then the delta signature and delta, when a base
 * version is planned and the release signature was trusted; then the full file, unless DeltaOnly
 * or the delta gave the program. Accept later gives the verdict from that outcome: the delta's
 * program when accepted, else the full file through AcceptRelease. Stopping latches once set. Any
 * exception, including a failed Reopen, ends the session with its message in Failure.
 */
#include "release/ReleaseSession.h"

#include "release/ReleaseDelta.h"
#include "release/ReleaseFiles.h"

namespace {

std::string SignatureFailure(const TSignatureFile& signature) {
  // Empty for a received file; callers ask only on failure.
  switch (signature.State) {
    case TSignatureFile::sfMissing: return "No signature file to go with the download";
    case TSignatureFile::sfTooLarge: return "The signature file is too large";
    case TSignatureFile::sfNotFetched: return "The signature file did not arrive: " + signature.Reason;
    case TSignatureFile::sfReceived: break;
  }
  return std::string();
}

}  // namespace

const TReleaseSessionOutcome& TReleaseSession::Run(TReleaseSource& source) {
  try {
    if (Stopping(source)) return fOutcome;
    if (fPolicy.Trust.Required && !TakeSignature(source)) return fOutcome;
    // Release is set only by TakeSignature, so without required trust no delta is asked for.
    if (fPlan.DeltaFrom && fOutcome.Release) {
      // Stopping latches, so a delta step ended by a stop also returns here.
      if (TakeDelta(source) || Stopping(source)) return fOutcome;
      if (fPlan.DeltaPassed && !fPlan.DeltaOnly) fPlan.DeltaPassed(fOutcome.Delta.WhyNot);
      // A cut transfer leaves the server's answer to it still to come.
      if (source.OutOfStep()) source.Reopen();
    }
    if (!fPlan.DeltaOnly && !Stopping(source)) TakeFullFile(source);
  } catch (const std::exception& e) {
    fOutcome.Failure = e.what();
  }
  return fOutcome;
}

bool TReleaseSession::Stopping(const TReleaseSource& source) {
  // Once latched, neither the source nor StopRequested is asked again.
  if (!fOutcome.Stopped) fOutcome.Stopped = source.Stopped() || (fPlan.StopRequested && fPlan.StopRequested());
  return fOutcome.Stopped;
}

// Unless the release's signature file arrived and is trusted the session ends: the program
// would be refused anyway.
bool TReleaseSession::TakeSignature(TReleaseSource& source) {
  fOutcome.Signature = FetchSignatureFile(source, fPlan.FileName);
  if (fOutcome.Signature.State != TSignatureFile::sfReceived) {
    fOutcome.Failure = SignatureFailure(fOutcome.Signature);
    return false;
  }
  std::optional<TReleaseSignature> signature;
  // A file name not spelled as ReleaseFileName writes it fails here even if the check, given 0,
  // were to pass.
  const std::optional<uint32_t> version = ReleaseFileVersion(fPlan.FileName);
  const TReleaseCheck check = CheckReleaseSignature(fOutcome.Signature, version.value_or(0), fPolicy.Trust, signature);
  if (!version || check.Verdict != TReleaseCheck::rcTrusted) {
    fOutcome.Failure = "The signature file does not allow the download: " + check.Reason;
    return false;
  }
  fOutcome.Release = std::move(signature);
  return true;
}

// The delta's signature file, then the delta, then the program it makes against the base. True
// when the delta gave the program.
bool TReleaseSession::TakeDelta(TReleaseSource& source) {
  TDeltaOutcome& delta = fOutcome.Delta;
  delta.Asked = true;
  const TReleaseSignature& release = *fOutcome.Release;
  // The name uses the signed version, not the plan's file name.
  const String name = DeltaFileName(static_cast<uint32_t>(release.Version), *fPlan.DeltaFrom);
  std::optional<TReleaseSignature> signature;
  const TReleaseCheck check =
      CheckDeltaSignature(FetchSignatureFile(source, name), release, *fPlan.DeltaFrom, fPolicy.Trust, signature);
  if (check.Verdict != TReleaseCheck::rcTrusted) return PassDelta("its signature file: " + check.Reason);
  // Nothing of a delta is fetched for a program the full file would refuse.
  if (fPolicy.ExceedsProgramLimit(static_cast<int64_t>(std::min<uint64_t>(signature->Program.Size, INT64_MAX))))
    return PassDelta("the program it makes, " + std::to_string(signature->Program.Size) +
                     " bytes, is larger than the largest program, " + std::to_string(fPolicy.MaxProgramSize) + " bytes");
  if (Stopping(source)) return false;
  // Nothing from the delta reaches the decoder before this point; its transfer is bounded by
  // its signed size and has the limits of every transfer.
  TTransferBudget budget(fPolicy.MaxProgramSize);
  budget.Sign(signature->Compressed.Size);
  const TFetched bytes = FetchProgram(source, name, budget);
  // A stop leaves WhyNot empty; Run sees the latched flag and returns.
  if (Stopping(source)) return false;
  if (bytes.State != TFetchState::fsReceived) return PassDelta("its transfer: " + bytes.Reason);
  // A plan without ReadBase counts as a base that could not be read.
  const std::optional<std::vector<uint8_t>> base = fPlan.ReadBase ? fPlan.ReadBase() : std::nullopt;
  if (!base) {
    delta.BaseMissing = true;
    return PassDelta("the installed program could not be read");
  }
  delta.Accepted = AcceptDelta(base->data(), base->size(), *bytes.Bytes, *signature, static_cast<uint32_t>(release.Version));
  if (!delta.Accepted.Program) return PassDelta(delta.Accepted.Refusal.Reason);
  delta.Size = bytes.Bytes->Size();
  return true;
}

// Returns false so that callers can return its result directly.
bool TReleaseSession::PassDelta(const std::string& why) {
  fOutcome.Delta.WhyNot = why;
  return false;
}

void TReleaseSession::TakeFullFile(TReleaseSource& source) {
  TTransferBudget budget(fPolicy.MaxProgramSize);
  // Without a checked release signature, only MaxProgramSize bounds the transfer.
  if (fOutcome.Release) budget.Sign(fOutcome.Release->Compressed.Size);
  fOutcome.Full = FetchProgram(source, fPlan.FileName, budget);
  fOutcome.ReportedSize = budget.Reported();
  // Called to latch a stop raised during the transfer into the outcome.
  Stopping(source);
}

TFetched TReleaseSession::FetchProgram(TReleaseSource& source, const String& name, TTransferBudget& budget) {
  // Runs before the source's fetch, so a size reported here is already in the budget when the base
  // FetchProgram checks Reported().
  if (fPlan.TransferBegins) fPlan.TransferBegins(name, budget);
  return source.FetchProgram(name, budget);
}

TAcceptance TReleaseSession::Accept(uint32_t version, const TInflater& inflate, TMemoryStream* download) {
  // The delta's acceptance is moved out of the outcome rather than kept there.
  if (fOutcome.Delta.Accepted.Program) return std::move(fOutcome.Delta.Accepted);
  // download, when given, replaces the outcome's own full-file bytes.
  const TArrival arrival{download ? download : fOutcome.Full.Bytes.get(), fOutcome.ReportedSize, &fOutcome.Signature};
  return AcceptRelease(arrival, version, fPolicy, inflate);
}
