/*
 * Process-environment hooks; the DLL search restriction returns true without doing anything.
 */
#include "platform/os/process_environment.h"

#include <cstdlib>

bool RestrictDllSearchToSystem32() { return true; }

void ClearEnvironmentVariable(const std::string& name) { unsetenv(name.c_str()); }
