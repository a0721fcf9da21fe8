// What a run of the updater is set to: the build's values, which tests replace with their own
// (a smaller program limit, their own keys, shorter time limits) by passing a value of their own.
#pragma once

#include "deployment_settings.h"
#include "platform/net/ftp_client.h"
#include "platform/os/shell.h"
#include "release/ReleasePolicy.h"

struct TUpdaterSettings {
  TReleasePolicy Release = ReleasePolicyOfTheBuild();
  // Whether an elevated updater starts the main program itself, elevated, rather than through
  // the signed-in user's shell.
  bool StartElevated = deployment::kStartElevated;
  // How long the start through the signed-in user's shell is waited for.
  unsigned ShellStartTimeoutMs = kShellStartTimeoutMs;
  TFtpTimeLimits Ftp;
};
