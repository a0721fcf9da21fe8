#include "updater/UnitRunState.h"

#include "updater/UnitUpdateLog.h"

const char* RunStateName(TRunState state) {
  switch (state) {
    case TRunState::rsStarting: return "starting";
    case TRunState::rsDeciding: return "deciding";
    case TRunState::rsIdle: return "idle";
    case TRunState::rsHandedOver: return "handed over";
    case TRunState::rsDownloading: return "downloading";
    case TRunState::rsAborting: return "aborting";
    case TRunState::rsChecking: return "checking";
    case TRunState::rsInstalling: return "installing";
    case TRunState::rsGivingUp: return "giving up";
    case TRunState::rsEnding: return "ending";
  }
  return "?";
}

bool RunTransitionAllowed(TRunState from, TRunState to) {
  using enum TRunState;
  switch (from) {
    case rsStarting: return to == rsDeciding;
    case rsDeciding: return to == rsIdle || to == rsHandedOver || to == rsEnding;
    case rsIdle: return false;
    case rsHandedOver: return to == rsDownloading;
    // A missing setting gives up before any transfer; the user's abort can come only during it.
    case rsDownloading: return to == rsAborting || to == rsChecking || to == rsGivingUp;
    // A control connection that cannot carry the abort gives up in the abort's place.
    case rsAborting: return to == rsEnding || to == rsGivingUp;
    case rsChecking: return to == rsInstalling || to == rsGivingUp;
    // After the replacing rename nothing goes back: the new program is in place.
    case rsInstalling: return to == rsEnding || to == rsGivingUp;
    case rsGivingUp: return to == rsEnding;
    case rsEnding: return false;
  }
  return false;
}

bool TRunStateMachine::TransitTo(TRunState next, const std::string& why) {
  if (!RunTransitionAllowed(fState, next)) {
    fLog.Step(std::string("run: ") + RunStateName(next) + " refused while " + RunStateName(fState) + " (" + why + ")");
    return false;
  }
  fLog.Step(std::string("run: ") + RunStateName(fState) + " -> " + RunStateName(next) + " (" + why + ")");
  fState = next;
  return true;
}
