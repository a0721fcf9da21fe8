// The updater's environment in a test, and its program files built in it.
#pragma once

#include "tests/support/crash_file_layer.h"
#include "tests/support/temp_folder.h"
#include "updater/UnitProgramFiles.h"
#include "updater/UnitSettings.h"

// Its own file in ownFolder (ending in a separator), so that its parameter file and its log lie
// there; every file it changes goes through the crash layer.
inline TUpdaterEnvironment TestEnvironment(const String& ownFolder) {
  TUpdaterEnvironment environment;
  environment.OwnFile = ownFolder + u"QuorvexUpdater.exe";
  environment.Files = &crash_layer::Files();
  return environment;
}

// The program files of folder as the updater of environment makes them, with the build's
// largest program.
inline TMainProgramFiles TestProgramFiles(const String& folder, const TUpdaterEnvironment& environment) {
  return TMainProgramFiles(folder, ReleasePolicyOfTheBuild().MaxProgramSize, *environment.Files, environment.Log());
}

// The same for a test that needs no updater of its own: the log goes to a folder of the
// process's, which no test looks into.
inline TMainProgramFiles TestProgramFiles(const String& folder) {
  static const TempFolder updater;
  return TestProgramFiles(folder, TestEnvironment(updater.Name("")));
}
