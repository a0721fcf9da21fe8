// What tests see of the portable shell: a window table they fill, the messages posted to
// those windows, and the programs started.
#pragma once

#include <string>
#include <vector>

#include "platform/os/shell.h"

namespace portable_shell {

struct TStartedProgram {
  String FileName;
  String Parameters;
  std::vector<String> Arguments;  // the parameters split as a Windows program would split them
  bool ThroughDesktopShell = false;  // asked of the signed-in user's shell, not started directly
};

TWindowHandle AddWindow(const String& className);
void RemoveWindows();
// Windows that were sent WM_CLOSE, in order.
const std::vector<TWindowHandle>& ClosedWindows();

const std::vector<TStartedProgram>& StartedPrograms();
void ForgetStartedPrograms();

// What ProcessIsElevated answers (false until set), and whether the desktop's shell can be
// reached (true until set).
void SetElevated(bool elevated);
void SetDesktopShellAvailable(bool available);
// The shell takes each start and answers only after stallMs, as one whose process is stopped.
void SetDesktopShellStall(unsigned stallMs);

// The parameters as CommandLineToArgvW splits them (quotes and backslashes).
std::vector<String> SplitParameters(const String& parameters);

}  // namespace portable_shell
