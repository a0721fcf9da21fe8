/*
 * Stands in for the desktop shell with in-memory state shared by every call. Windows added through
 * portable_shell can be found and closed, and closing only records the handle. Each start is
 * recorded with its parsed arguments. Switches set elevation, shell availability and a shell
 * stall. ShellExecuteOpen reports a start by whether the file exists. ShellExecuteAsDesktopUser
 * first checks the shell, then sleeps the set stall under CallWithDeadline, and records the start
 * only when that finished within the limit. SplitParameters splits a command line by backslash and
 * quote rules.
 */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "platform/os/deadline_call.h"
#include "platform/os/portable/portable_shell.h"

namespace {

struct TShellState {
  std::map<TWindowHandle, String> windows;
  // Handles start at 0x100 and only grow, so no window gets 0, the value FindWindowByClass returns
  // for none.
  TWindowHandle next = 0x100;
  std::vector<TWindowHandle> closed;
  std::vector<portable_shell::TStartedProgram> started;
  bool elevated = false;
  bool desktopShell = true;
  unsigned stallMs = 0;
};

TShellState& State() {
  static TShellState state;
  return state;
}

}  // namespace

TWindowHandle FindWindowByClass(const String& className) {
  // The map is ordered by handle, so with several windows of one class the earliest added wins.
  for (const auto& [handle, name] : State().windows)
    if (name == className) return handle;
  return 0;
}

bool PostCloseMessage(TWindowHandle window) {
  // Only a known window is recorded as closed; it stays in windows and can still be found.
  if (!State().windows.count(window)) return false;
  State().closed.push_back(window);
  return true;
}

bool ProcessIsElevated() { return State().elevated; }

TProgramStart ShellExecuteOpen(const String& fileName, const String& parameters) {
  State().started.push_back({fileName, parameters, portable_shell::SplitParameters(parameters), false});
  // Started depends only on the file existing; the result text is shaped like the Windows call's
  // return for the log.
  const bool found = ::access(StringToUtf8(fileName).c_str(), F_OK) == 0;
  return {found, found ? "ShellExecuteW returned 42" : "ShellExecuteW returned 2"};
}

TProgramStart WaitForDesktopShell(unsigned) {
  // With the shell switched off this fails at once, whatever wait is asked.
  if (!State().desktopShell) return {false, "the shell could not be reached: FindWindowSW(SWC_DESKTOP) 0x80004002"};
  return {true, std::string()};
}

TProgramStart ShellExecuteAsDesktopUser(const String& fileName, const String& parameters, unsigned limitMs) {
  if (const TProgramStart reached = WaitForDesktopShell(kShellReachTimeoutMs); !reached.Started) return reached;
  // A stalled shell takes the call and never answers in time; what it would start is not recorded.
  const unsigned stallMs = State().stallMs;
  // A stall of at least limitMs keeps the worker from finishing in time, and nothing is recorded.
  // For example, a stall of 30000 ms against the default 20000 ms gives the not-confirmed result.
  const std::optional<bool> answered = CallWithDeadline<bool>(
      [stallMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
        return true;
      },
      limitMs);
  if (!answered)
    return {false, "the start was not confirmed within " + std::to_string(limitMs) +
                       " ms: the shell did not answer, and the request may already be queued in it"};
  State().started.push_back({fileName, parameters, portable_shell::SplitParameters(parameters), true});
  // The shell reports its own errors to the user; the call itself succeeds.
  return {true, "IShellDispatch2::ShellExecute returned 0x00000000"};
}

std::string SecureComForThisProcess() { return "COM security: not on this system"; }

namespace portable_shell {

TWindowHandle AddWindow(const String& className) {
  // Post-increment, so the first window gets 0x100 and the next 0x101.
  const TWindowHandle handle = State().next++;
  State().windows[handle] = className;
  return handle;
}

// Only windows and the closed list are emptied; recorded starts and the switches stay.
void RemoveWindows() {
  State().windows.clear();
  State().closed.clear();
}

const std::vector<TWindowHandle>& ClosedWindows() { return State().closed; }
const std::vector<TStartedProgram>& StartedPrograms() { return State().started; }
void ForgetStartedPrograms() { State().started.clear(); }
void SetElevated(bool elevated) { State().elevated = elevated; }
void SetDesktopShellAvailable(bool available) { State().desktopShell = available; }

void SetDesktopShellStall(unsigned stallMs) { State().stallMs = stallMs; }

std::vector<String> SplitParameters(const String& parameters) {
  std::vector<String> args;
  size_t i = 0;
  const size_t n = parameters.size();
  for (;;) {
    while (i < n && (parameters[i] == u' ' || parameters[i] == u'\t')) ++i;
    if (i >= n) break;
    String arg;
    bool quoted = false;
    // Inside quotes a blank belongs to the argument; outside, it ends it.
    while (i < n && (quoted || (parameters[i] != u' ' && parameters[i] != u'\t'))) {
      size_t backslashes = 0;
      while (i < n && parameters[i] == u'\\') {
        ++backslashes;
        ++i;
      }
      // Before a quote, 2n backslashes give n and the quote toggles quoting; 2n+1 give n and a
      // literal quote. For example, three backslashes then a quote give one backslash and a quote.
      if (i < n && parameters[i] == u'"') {
        arg.append(backslashes / 2, u'\\');
        if (backslashes % 2) {
          arg.push_back(u'"');  // an escaped quote
          ++i;
        } else if (quoted && i + 1 < n && parameters[i + 1] == u'"') {
          arg.push_back(u'"');  // "" inside quotes stands for one quote
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        // Backslashes not followed by a quote are kept as they are, so a\\b keeps both.
        arg.append(backslashes, u'\\');
        if (i < n && (quoted || (parameters[i] != u' ' && parameters[i] != u'\t'))) arg.push_back(parameters[i++]);
      }
    }
    // A bare quote pair is still pushed, as an empty argument.
    args.push_back(arg);
  }
  return args;
}

}  // namespace portable_shell
