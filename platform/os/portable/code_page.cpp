#include "platform/rtl/system.h"

// No ANSI code page here: single-byte texts are taken as Latin-1, which keeps ASCII as it is.
String AnsiToString(std::string_view bytes) { return AsciiToString(bytes); }
