// One release session: what an updater fetches for a published release, in one order, for the
// updater's FTP session and the release tool's verify alike: the release's signature file when
// releases are signed, then the delta's signature file and the delta when one may be asked for,
// then, unless the delta gave the program, the full file. What a server's answer means stays in
// ReleaseFetch; what the bytes are worth, in ReleaseCheck and ReleaseDelta. The session stops at
// its next step once a stop is asked for (the user's abort) or its source has stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "release/ReleaseCheck.h"
#include "release/ReleaseFetch.h"
#include "release/TransferBudget.h"

struct TReleaseSessionPlan {
  String FileName;                          // Quorvex_<published>
  std::optional<uint32_t> DeltaFrom;        // the installed version, when a delta may be asked for
  // The program the delta starts from; none when it cannot be read whole.
  std::function<std::optional<std::vector<uint8_t>>()> ReadBase;
  bool DeltaOnly = false;                   // the full file is not fetched after the delta
  std::function<bool()> StopRequested;      // asked before each step
  // A program's transfer is about to begin, within budget: a watcher that shows it may report
  // the size the server gives through the budget.
  std::function<void(const String& fileName, TTransferBudget& budget)> TransferBegins;
  // The delta was not used, for this reason, and the full file follows.
  std::function<void(const std::string& why)> DeltaPassed;
};

struct TDeltaOutcome {
  bool Asked = false;
  TAcceptance Accepted;    // the program the delta gave, when it did
  int64_t Size = 0;        // the delta's bytes, when it gave the program
  std::string WhyNot;      // why the full file follows
  bool BaseMissing = false;  // the program to start from could not be read
};

struct TReleaseSessionOutcome {
  TSignatureFile Signature;                   // the release's, when releases are signed
  std::optional<TReleaseSignature> Release;   // its signature, once checked and trusted
  TDeltaOutcome Delta;
  TFetched Full;                              // the full file as it arrived, when it was asked for
  int64_t ReportedSize = -1;                  // what the server said of the full file's size
  bool Stopped = false;                       // a stop was asked for, or the source stopped
  std::string Failure;                        // why the session ended before its end
};

class TReleaseSession {
 public:
  TReleaseSession(TReleaseSessionPlan plan, const TReleasePolicy& policy) : fPlan(std::move(plan)), fPolicy(policy) {}

  // Runs the session over source; a source that fails to reopen ends it with a failure.
  const TReleaseSessionOutcome& Run(TReleaseSource& source);
  // The verdict on what the session brought for the published version: the program the delta
  // gave, else the full file checked as AcceptRelease checks it. download: the full file's bytes
  // where the caller took them from the outcome (the updater's stream); else the outcome's own.
  TAcceptance Accept(uint32_t version, const TInflater& inflate, TMemoryStream* download = nullptr);
  const TReleaseSessionOutcome& Outcome() const { return fOutcome; }
  TReleaseSessionOutcome& Outcome() { return fOutcome; }
  const TReleaseSessionPlan& Plan() const { return fPlan; }

 private:
  bool Stopping(const TReleaseSource& source);
  bool TakeSignature(TReleaseSource& source);
  bool TakeDelta(TReleaseSource& source);
  bool PassDelta(const std::string& why);
  void TakeFullFile(TReleaseSource& source);
  TFetched FetchProgram(TReleaseSource& source, const String& name, TTransferBudget& budget);

  TReleaseSessionPlan fPlan;
  const TReleasePolicy fPolicy;
  TReleaseSessionOutcome fOutcome;
};
