/*
 * Console input and output on Windows: arguments come from the wide command line, output goes as
 * raw UTF-8 bytes to the standard handles, and a secret is read from the console with echo off and
 * the mode restored.
 */
#include "platform/os/console.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/os/win32/local_memory.h"
#include "platform/os/win32/wide.h"

// argc and argv are ignored, and the arguments are taken in UTF-16 from the process command line;
// element 0, the program, is skipped.
std::vector<String> CommandLineArguments(int, char**) {
  std::vector<String> args;
  int count = 0;
  const TLocalMemory<wchar_t*> list(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!list) return args;
  for (int i = 1; i < count; ++i) args.push_back(FromWide(list.get()[i]));
  return args;
}

namespace {

void WriteAll(DWORD which, const std::string& utf8) {
  const HANDLE handle = GetStdHandle(which);
  size_t done = 0;
  while (done < utf8.size()) {
    DWORD put = 0;
    // A partial write is continued; a failure or a zero-byte write stops silently and drops the
    // rest.
    if (!WriteFile(handle, utf8.data() + done, static_cast<DWORD>(utf8.size() - done), &put, nullptr) || put == 0) return;
    done += put;
  }
}

}  // namespace

void WriteStdOut(const std::string& utf8) { WriteAll(STD_OUTPUT_HANDLE, utf8); }
void WriteStdErr(const std::string& utf8) { WriteAll(STD_ERROR_HANDLE, utf8); }

std::optional<std::string> ReadSecretFromTerminal(const std::string& prompt) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // Only a real console qualifies; redirected input has no console mode and gives no value.
  if (input == INVALID_HANDLE_VALUE || input == nullptr || !GetConsoleMode(input, &mode)) return std::nullopt;
  WriteStdErr(prompt);
  if (!SetConsoleMode(input, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT)) return std::nullopt;
  // From here on the saved mode is restored on every return.
  struct TModeRestorer {
    HANDLE input;
    DWORD mode;
    ~TModeRestorer() { SetConsoleMode(input, mode); }
  } restorer{input, mode};
  std::wstring line;
  for (;;) {
    wchar_t c = 0;
    DWORD got = 0;
    // One unit is read at a time up to the newline. CR is dropped, and units past kMaxSecretLength
    // are read but not kept.
    if (!ReadConsoleW(input, &c, 1, &got, nullptr) || got == 0 || c == L'\n') break;
    if (c != L'\r' && line.size() < kMaxSecretLength) line += c;
  }
  // With echo off, the user's Enter produced no line break, so one is written here.
  WriteStdErr("\n");
  return StringToUtf8(FromWide(line.c_str()));
}
