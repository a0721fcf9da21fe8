// The running program's own file.
#pragma once

#include "platform/rtl/system.h"

// The full name of the running program's file.
String ApplicationFileName();
