// The version of a main program, as the updater encodes it: major in the high 16 bits, minor in
// the low 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/rtl/system.h"

// The installed-version value of a main program file that is missing or has no version resource.
inline constexpr uint32_t NoVersion = 0xFFFFFFFF;

// The version of a file's version resource; NoVersion for a missing file or one without one.
uint32_t ProgramVersion(const String& FileName);

// The version of a whole program: a PE image at least as long as its headers and section
// table say, with a version resource. None for anything else.
std::optional<uint32_t> WholeProgramVersion(const uint8_t* Data, size_t Size);
