/*
 * Bridges the program to the process's command line, standard streams and terminal: arguments
 * become Strings, output is flushed at once, and a secret is read with echo off.
 */
#include "platform/os/console.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

std::vector<String> CommandLineArguments(int argc, char** argv) {
  std::vector<String> args;
  // Starts at 1, so the program's own path is left out.
  for (int i = 1; i < argc; ++i) args.push_back(Utf8ToString(argv[i]));
  return args;
}

void WriteStdOut(const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

void WriteStdErr(const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

std::optional<std::string> ReadSecretFromTerminal(const std::string& prompt) {
  termios saved{};
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved) != 0) return std::nullopt;
  WriteStdErr(prompt);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) return std::nullopt;
  std::string line;
  // Reads byte by byte until a newline or the end of input; carriage returns are dropped, and
  // bytes past kMaxSecretLength are discarded rather than kept.
  for (;;) {
    char c = 0;
    if (::read(STDIN_FILENO, &c, 1) != 1 || c == '\n') break;
    if (c != '\r' && line.size() < kMaxSecretLength) line += c;
  }
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  WriteStdErr("\n");
  return line;
}
