// What command-line tools need of the console.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/system.h"

// The arguments after the program name, as the system passed them (UTF-16 on Windows).
std::vector<String> CommandLineArguments(int argc, char** argv);

// Writes UTF-8 bytes unchanged, with no line-ending translation.
void WriteStdOut(const std::string& utf8);
void WriteStdErr(const std::string& utf8);
