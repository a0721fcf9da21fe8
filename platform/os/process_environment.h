// What the process takes from its surroundings. The updater runs elevated, started by a user
// whose environment and working folder it inherits: it takes as little of them as it can.
#pragma once

#include <string>

// DLLs loaded by name come from System32 only, never from the program's folder or the
// current one (SetDefaultDllDirectories). False when the system refused; elsewhere true.
bool RestrictDllSearchToSystem32();

// Removes an environment variable from the process, for the C library's getenv as well.
void ClearEnvironmentVariable(const std::string& name);
