// What command-line tools need of the console.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/system.h"

// The arguments after the program name, as the system passed them (UTF-16 on Windows).
std::vector<String> CommandLineArguments(int argc, char** argv);

// Writes UTF-8 bytes unchanged, with no line-ending translation.
void WriteStdOut(const std::string& utf8);
void WriteStdErr(const std::string& utf8);

// Asks for a secret on the terminal: the prompt on stderr, the answer not echoed, read up to the
// end of the line (at most kMaxSecretLength characters). None when the input is no terminal.
inline constexpr size_t kMaxSecretLength = 1024;
std::optional<std::string> ReadSecretFromTerminal(const std::string& prompt);
