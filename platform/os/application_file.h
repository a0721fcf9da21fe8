// The running program's own file.
#pragma once

#include "platform/rtl/system.h"

// The full name of the running program's file.
String ApplicationFileName();
// Tests run the program's logic as if it stood elsewhere; an empty name restores the real one.
void OverrideApplicationFileName(const String& fileName);
