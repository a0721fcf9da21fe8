// The names of a release's files on the update server, for the updater that fetches them and the
// release tool that writes them.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/rtl/system.h"

// "Quorvex_<n>": the version's number written as a signed 32-bit integer.
String ReleaseFileName(uint32_t version);
// The signature file beside a release file: its name followed by ".sig".
String SignatureFileName(const String& releaseFileName);
// The version a release file's name carries; none for any other name, or for one written
// otherwise than ReleaseFileName writes it ("Quorvex_007").
std::optional<uint32_t> ReleaseFileVersion(const String& fileName);
