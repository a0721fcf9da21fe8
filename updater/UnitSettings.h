// What a run of the updater is set to: the build's values, which tests replace with their own
// (a smaller program limit, their own keys, shorter time limits) by passing a value of their own.
#pragma once

#include <optional>

#include "deployment_settings.h"
#include "platform/net/ftp_client.h"
#include "platform/os/application_file.h"
#include "platform/os/file_layer.h"
#include "platform/os/shell.h"
#include "release/ReleasePolicy.h"
#include "release/ServerTrust.h"
#include "updater/UnitUpdateLog.h"

// What the updater takes from the system it runs on: its own file, beside which lie its
// parameter file and its log, and the layer through which it makes and changes every file.
// The shipped program takes the system's; tests build their own.
struct TUpdaterEnvironment {
  String OwnFile = ApplicationFileName();
  TFileLayer* Files = &SystemFileLayer();

  TUpdateLog Log() const { return TUpdateLog(OwnFile, *Files); }
};

struct TUpdaterSettings {
  TReleasePolicy Release = ReleasePolicyOfTheBuild();
  // Whether an elevated updater starts the main program itself, elevated, rather than through
  // the signed-in user's shell.
  bool StartElevated = deployment::kStartElevated;
  // How long the start through the signed-in user's shell is waited for.
  unsigned ShellStartTimeoutMs = kShellStartTimeoutMs;
  TFtpTimeLimits Ftp;
  std::optional<TTlsTrust> FtpTls = FtpTlsOfTheBuild();
  TUpdaterEnvironment Environment;
};
