// The run's states: the ways back are refused where they make no sense, and every change is
// logged.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_folder.h"
#include "updater/UnitRunState.h"

namespace {

using enum TRunState;

TEST(RunState, WaysBackAreRefusedWhereTheyMakeNoSense) {
  const struct {
    TRunState from, to;
    bool allowed;
  } cases[] = {
      {rsDownloading, rsAborting, true},  {rsAborting, rsAborting, false},   // a second Abort
      {rsChecking, rsAborting, false},    {rsInstalling, rsAborting, false},  // Abort after the transfer
      {rsInstalling, rsGivingUp, true},   {rsEnding, rsGivingUp, false},      // the way back after the install
      {rsGivingUp, rsGivingUp, false},    {rsAborting, rsGivingUp, true},     // a broken abort gives up once
      {rsDeciding, rsIdle, true},         {rsIdle, rsHandedOver, false},      // an idle window decides nothing
      {rsHandedOver, rsChecking, false},  {rsStarting, rsDownloading, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunTransitionAllowed(c.from, c.to), c.allowed) << RunStateName(c.from) << " -> " << RunStateName(c.to);
}

TEST(RunState, ARefusedChangeLeavesTheStateAsItWasAndBothAreLogged) {
  const TempFolder folder;
  TRunStateMachine state(TUpdateLog(folder.Name("QuorvexUpdater.exe"), SystemFileLayer()));
  EXPECT_TRUE(state.TransitTo(rsDeciding, "tick"));
  EXPECT_FALSE(state.TransitTo(rsAborting, "click"));
  EXPECT_EQ(state.Current(), rsDeciding);
  const Bytes bytes = folder.Read("QuorvexUpdater.log");
  const std::string log(bytes.begin(), bytes.end());
  EXPECT_NE(log.find("run: starting -> deciding (tick)"), std::string::npos) << log;
  EXPECT_NE(log.find("run: aborting refused while deciding (click)"), std::string::npos) << log;
}

}  // namespace
