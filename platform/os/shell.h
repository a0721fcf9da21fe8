// The Windows calls of the update path: finding and closing the main program's window, and
// starting a program.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/system.h"

using TWindowHandle = uintptr_t;

// FindWindowW by class name alone; 0 when there is none.
TWindowHandle FindWindowByClass(const String& className);
// PostMessageW(window, WM_CLOSE, 0, 0).
bool PostCloseMessage(TWindowHandle window);

// Whether a start went through, with the call's own result for the log.
struct TProgramStart {
  bool Started = false;
  std::string Result;
};

// True when this process runs with an elevated token.
bool ProcessIsElevated();
// ShellExecuteW: no owner, the verb "open", no working folder, SW_SHOW. The program gets this
// process's rights.
TProgramStart ShellExecuteOpen(const String& fileName, const String& parameters);
// The same start asked of the signed-in user's shell (the desktop's IShellDispatch2), so that
// the program runs with the shell's rights, not this process's. A shell that does not answer
// is asked again until kShellReachTimeoutMs has passed; then nothing is started. The whole route
// runs on a worker in an apartment of its own, waited for within limitMs: a shell whose process
// is stopped never answers a call, and the run goes on without it (the request may already be
// queued in the shell, so the start is only not confirmed).
inline constexpr unsigned kShellReachTimeoutMs = 10000;
inline constexpr unsigned kShellReachRetryMs = 250;
inline constexpr unsigned kShellStartTimeoutMs = 20000;
TProgramStart ShellExecuteAsDesktopUser(const String& fileName, const String& parameters,
                                        unsigned limitMs = kShellStartTimeoutMs);
// What the process's COM security came to, for the log: set once at start-up, before any call
// into another process, so that no custom marshaler and no activation-as-activator reaches it,
// and the strong unmarshaling policy where the system has it. The apartment stays for the run.
std::string SecureComForThisProcess();
// Asks for the signed-in user's shell as that start does, until it answers or waitMs has passed;
// for tools and tests that wait for a shell that is still starting. Nothing is started.
TProgramStart WaitForDesktopShell(unsigned waitMs);
