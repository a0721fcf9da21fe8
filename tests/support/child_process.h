// Runs this test program again as a child with other arguments, and waits for it within a
// limit: how crash tests end a run at a chosen moment on either system. The child is ended when
// the limit passes; its exit status is then -1.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform/os/owned_file.h"
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

#ifdef _WIN32
// One argument quoted as the C runtime splits a command line: backslashes are doubled where a
// quote follows them, so that a folder's trailing separator does not swallow the closing quote.
inline std::wstring QuotedArgument(const std::string& argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}
#endif

inline int RunThisProgramAgain(const std::vector<std::string>& arguments, int limitMs = 60000) {
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return -1;
  std::wstring line = L"\"" + std::wstring(self) + L"\"";
  for (const std::string& argument : arguments) line += L" " + QuotedArgument(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return -1;
  const TOwnedFile child(reinterpret_cast<intptr_t>(process.hProcess));
  const TOwnedFile thread(reinterpret_cast<intptr_t>(process.hThread));
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limitMs)) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 10000);
    return -1;
  }
  DWORD status = 0;
  return GetExitCodeProcess(process.hProcess, &status) ? static_cast<int>(status) : -1;
#else
  std::vector<std::string> all = {"/proc/self/exe"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}
