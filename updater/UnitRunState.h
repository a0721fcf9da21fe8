// Where a run is, as one value that only checked transitions change. The form's own flags
// (fWait, fAbort, fFtpObject) keep their meaning; this says what they leave implicit, and decides
// which of the ways back may still run.
#pragma once

#include <utility>

#include "updater/UnitUpdateLog.h"

#include <string>

enum class TRunState {
  rsStarting,     // the window is created; the decision has not run
  rsDeciding,     // the decision runs
  rsIdle,         // the decision stopped at an error it showed: the window waits to be closed
  rsHandedOver,   // an update is decided: the download tick comes next
  rsDownloading,  // the transfer runs, with its work events
  rsAborting,     // the user's abort runs: the transfer stops, the previous program comes back
  rsChecking,     // what arrived is checked and inflated
  rsInstalling,   // the program is written and moved into place
  rsGivingUp,     // the way back: the previous program is put back and the user told
  rsEnding,       // the end of the run is requested
};

const char* RunStateName(TRunState state);
bool RunTransitionAllowed(TRunState from, TRunState to);

class TRunStateMachine {
 public:
  // Changes and refusals go to log.
  explicit TRunStateMachine(TUpdateLog log) : fLog(std::move(log)) {}
  TRunState Current() const { return fState; }
  bool Is(TRunState state) const { return fState == state; }
  // Moves to next when the table allows it, and logs the change; otherwise logs the refusal
  // and stays. why says what asked for it.
  [[nodiscard]] bool TransitTo(TRunState next, const std::string& why);

 private:
  TUpdateLog fLog;
  TRunState fState = TRunState::rsStarting;
};
